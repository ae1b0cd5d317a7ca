// Printouts: the shared text output, the choice of where it goes (the printer, a file standing in
// for it, or nowhere), the printer reached through the system's print spooler, and the messages.
#pragma once

#include "runtime/file_var.h"
#include "runtime/short_string.h"

namespace kvl {

struct PrintingState {
    // Every printout is written here as text.
    FileVar printOut;
    // The file that stands in for the printer; kept for the whole run.
    ShortString<12> replacementFileName = cp866("FILE.PRN");
    // How long the spooler may take to say whether it has a destination.
    int spoolerAnswerMs = 5000;

    PrintingState() { printOut.name = cp866("PRN"); }
};

extern PrintingState printing;

// Start-up state: printOut closed and assigned to the printer, the replacement name "FILE.PRN".
void resetPrinting();

// True for the printer's device names, PRN and LPT1..LPT9, in any case.
bool isPrinterName(StrView name);

// Opens f for writing to the printer: the text goes to the print spooler, lp or lpr found on PATH
// (absolute folders only) and started without a shell, as UTF-8 with LF line ends. Where lpstat
// is there to ask, the spooler must first name a default destination that accepts requests. The
// status is 0, or the error number when no spooler can be started (ENOENT when there is none,
// ENXIO when it has no destination). Closing f waits for the spooler and fails with EIO unless
// it ended with status 0.
void openPrinterDevice(FileVar& f);

// Opens printOut to the printer; otherwise the message " Нет связи с пpинтеpом PRN" and false.
bool openPrinter();

// The box asking for the replacement file's name, edited in place in replacementFileName.
// uiInput.lastKey says how it ended; a click that leaves the field counts as Enter.
void askReplacementFile();

// The choice dialog: true when printOut is open on the printer or the replacement file.
bool chooseOutput();

// Takes ioResult; when it is not 0, shows " Пpинтеp не отвечает" and returns true.
bool printerFailed();

// The printing pattern of the screens. beginPrintout: chooseOutput, then " Печать..." on the
// status line. printLine: the line and a line end; on a failure it reports it, closes printOut,
// clears the status line and returns false, and the caller stops. printoutInterrupted: a key was
// typed and it was Esc. endPrintout: closes printOut, reports a printer that did not answer,
// clears the status line.
bool beginPrintout();
bool printLine(StrView line);
bool printoutInterrupted();
void endPrintout();

}  // namespace kvl
