// The forms screen, running a form, and the quick list on the desktop.
#include "shell/forms_screen.h"

#include <algorithm>

#include "facts/prototypes.h"
#include "forms/form_error.h"
#include "forms/form_files.h"
#include "forms/form_profile.h"
#include "forms/interpreter.h"
#include "forms/opcodes.h"
#include "forms/statement_compiler.h"
#include "rules/rules_state.h"
#include "runtime/atomic_file.h"
#include "runtime/file_names.h"
#include "runtime/file_ops.h"
#include "runtime/file_text.h"
#include "runtime/host.h"
#include "session/run_error.h"
#include "shell/form_run.h"
#include "shell/forms_list.h"
#include "shell/main_loop.h"
#include "shell/text_buffer.h"
#include "shell/text_editor.h"
#include "shell/text_view.h"
#include "terminal/screen.h"
#include "ui/box.h"
#include "ui/input_routine.h"
#include "ui/line_input.h"
#include "ui/messages.h"
#include "ui/palette.h"
#include "ui/toolkit_hooks.h"

namespace kvl {

// Shows the form files as a scrolling list in a box and turns keys and clicks into running,
// editing, renaming, creating, deleting and marking them. formsScreen builds the list, then draws,
// reads one input and handles it until something sets View::leave. The cursor, the top line and
// the search text lie in formsScreenState and outlast a visit. The entries belong to formsList and
// are replaced by a rebuild, so an operation copies what it needs of an entry first. runForm
// serves this screen and the desktop's quick list alike.
FormsScreenState formsScreenState;

void resetFormsScreen() {
    formsScreenState = FormsScreenState();
}

namespace {

// resetFormsScreen assigns into the same object, so this reference stays good after a reset.
FormsScreenState& st = formsScreenState;

constexpr int siteNewForm = 9811, sitePostingFile = 9812;
constexpr int screenLeft = 14, screenRight = 65;
constexpr int quickLeft = 3, quickTop = 4;
constexpr uint8_t quickMark = 254;

constexpr auto newFormName = cp866("NONAME.RPT");
constexpr auto screenStatus = cp866(
    " \\F\\1-помощь Enter-пуск \\F\\4-pед \\F\\5-пpофиль \\F\\6-пеpеим. \\F\\7-новая \\F\\8-удалить "
    "\\F\\1\\0\\-меню");
constexpr auto runStatus =
    cp866(" Идет выполнение фоpмы...                                        \\E\\s\\с-остановить");

std::vector<FormListEntry>& entries() {
    return formsList.entries;
}

int entryCount() {
    return int(formsList.entries.size());
}

// --- Running ----------------------------------------------------------------------------------

// The profiles of the three sources after a good run; a source file that is not there gets none.
void writeProfiles(const Form& form) {
    if (fileExists(firstFormName)) writeFormProfile(form, firstFormName, sourceFirst);
    if (fileExists(libraryFormName)) writeFormProfile(form, libraryFormName, sourceLibrary);
    writeFormProfile(form, form.name, sourceForm);
}

// The failing file in the editor at the error, with its text as the message; its profile,
// which no longer fits it, goes.
void editAtError(StrView formName) {
    // The error may lie in one of the files compiled along with the form, so the file to open is
    // chosen by the error's source and need not be the form.
    const Str failing = errorFileName(formError.errorSource, formName);
    removeFormProfile(failing);
    editTextFile(failing, failing, true);
    // Comes after the editor returns, because the place and text of the error reach the editor
    // through formError and not as arguments.
    resetFormError();
}

}  // namespace

void showFormText(StrView fileName) {
    viewTextFile(fileName, fileName);
}

// Returns whether the calling screen may stay open. A good run ends in the report viewer and a
// form error in the editor, and both leave the answer true unless a run error text or an abort
// request is also set.
bool runForm(StrView name) {
    st.runningForm = normalizeFormName(name);
    Form form;
    const bool timing = interpreter.timing;
    interpreter.timing = true;  // the profile of the lines wants the times
    showStatus(runStatus);
    const FormRun result = runFormToReport(st.runningForm, &form, showFormText);
    // Put back before the result is looked at, so every outcome leaves the flag as it was found.
    interpreter.timing = timing;
    showStatus(StrView());
    bool stay = true;
    switch (result) {
        case FormRun::done:
            writeProfiles(form);
            viewTextFile(reportFileName, trimRight(st.runningForm));
            break;
        case FormRun::compileError:
        case FormRun::runError:
            editAtError(st.runningForm);
            break;
        case FormRun::reportFailed:
        case FormRun::balanceStopped:
            break;
    }
    // A stop of the balance pass or of report.txt: its text is shown, and the screen is left so
    // that what the stop asks for can be done.
    if (!isBlank(runError.runErrorText)) {
        showMessageText(runError.runErrorText);
        // Emptied once shown, or the next run would show the same text again and close the screen.
        runError.runErrorText = ShortString<80>();
        stay = false;
    }
    // The stop has ended this run; the next one starts without it. The screen it asks for
    // (pendingHotkey) is the main loop's to open.
    if (runError.abortRequested) {
        runError.abortRequested = false;
        stay = false;
    }
    return stay;
}

// False means there was nothing to edit: a blank name, or a missing file that could not be
// created. After a visit to the editor the answer is true whether or not the text changed.
bool editPostingFile(StrView name) {
    if (isBlank(name)) {
        showMessageText(cp866(" В описании пpоводки нет ссылки на имя файла-коэффициента"));
        return false;
    }
    const Str fileName = trimRight(normalizeFormName(trimBlanks(name)));
    if (!fileExists(fileName)) {
        showStatus(cp866(" Создание файла ") + fileName);
        FileVar f;
        openReplacement(f, fileName, 1, sitePostingFile, "w");
        // An empty file is committed so that the editor has something to open; the commit is tried
        // only when the replacement opened.
        const bool ok = ioResult() == 0 && commitReplacement(f);
        ioResult();
        showStatus(StrView());
        if (!ok) {
            showMessageText(cp866("Не могу создать новый файл фоpмы ") + fileName);
            return false;
        }
    }
    // Changed text makes the compiled rules out of date, so they are marked for compiling again.
    if (editTextFile(fileName, fileName, true)) rules.rulesCompiled = false;
    return true;
}

// Compiles the line into a throwaway program and reports its kind with one position: the error
// column, the start of the redirection (0 if there is none), or the end of what the scan took in.
void checkFormLineByCompiler(StrView line, FormLineCheck& result) {
    Program program;
    FormError error;
    int scanEnd = 1;
    if (!compileLine(line, true, &program, &error, &scanEnd)) {
        result = {FormLineCheck::Kind::error, std::max(int(error.errorColumn), 1)};
        return;
    }
    if (program.size() > 0 && program[0].opcode == opPrint) {
        // The redirection: the last '>' (or the '>>' it ends) with the file name after it.
        int at = 0;
        if (endsWithRedirection(line)) {
            // With "A^^ >>F.TXT" the search from the right finds the '>' at 6, and the step back
            // moves to 5, where the ">>" starts. The test at == 0 ends the loop at the first hit.
            for (int c = line.len; c >= 1 && at == 0; --c)
                if (line.at(c) == '>') at = c;
            if (at > 1 && line.at(at - 1) == '>') --at;
        }
        result = {FormLineCheck::Kind::printLine, at};
        return;
    }
    // scanEnd is one past the last position taken in, so its starting value of 1 gives 0.
    result = {FormLineCheck::Kind::statement, std::max(scanEnd - 1, 0)};
}

namespace {

// --- The screen -------------------------------------------------------------------------------

struct View {
    Box box;
    int rows = 1;  // list lines shown
    bool leave = false;
};

int bottomRow() {
    // On a screen of 25 rows this is row 22; the list box runs from row 5 to here and holds 16
    // lines between its borders.
    return screenRowCount() - 3;
}

void drawRow(const View& v, int i) {
    // With the box top at 5 and st.top at 10, entry 12 falls on row 8. clickAt does the reverse
    // sum, so the two must change together.
    const int row = v.box.top + 1 + i - st.top;
    const int x0 = screenLeft + 1, width = screenRight - screenLeft - 1;
    const bool current = i == st.cursor;
    const uint8_t plain = current ? paletteAttr(7, 8) : paletteAttr(3, 4);
    const uint8_t header = current ? paletteAttr(9, 8) : paletteAttr(5, 4);
    Str text;
    bool isHeader = false;
    // Rows past the last entry are still drawn, as blanks, which wipes lines left by a longer
    // list.
    if (i < entryCount()) {
        const FormListEntry& e = entries()[std::size_t(i)];
        text.push(e.quick ? quickMark : ' ');
        if (e.name.length() > 0) {
            isHeader = !e.isForm();
            // The mark takes column 1 and the name, padded to nine, columns 2 to 10, so the title
            // starts at 11. The header colour test c > 10 below depends on this, and a title of 40
            // characters just fills the width of 50.
            Str name = copySub(e.name, 1, 8);
            while (name.length() < 9)
                name.push(' ');
            text.append(name);
            text.append(isBlank(e.title) && e.isForm() ? StrView(cp866("?")) : StrView(e.title));
        }
    }
    for (int c = 1; c <= width; ++c) {
        const uint8_t ch = c <= text.length() ? text.at(c) : ' ';
        putScreenCell(x0 + c - 1, row, makeCell(ch, isHeader && c > 10 ? header : plain));
    }
}

// Brings cursor and top line back into range before drawing. The key handling counts on this and
// moves the cursor without checks.
void drawList(View& v) {
    st.cursor = std::clamp(st.cursor, 0, std::max(entryCount() - 1, 0));
    if (st.cursor < st.top) st.top = st.cursor;
    // With 16 rows, top 0 and the cursor at 20, the top becomes 5 and the cursor sits on the last
    // line.
    if (st.cursor >= st.top + v.rows) st.top = st.cursor - v.rows + 1;
    st.top = std::max(st.top, 0);
    for (int i = st.top; i < st.top + v.rows; ++i)
        drawRow(v, i);
    // The thumb's place is a fraction from 0 to 1; a list of one entry would divide by zero and
    // takes 0.
    drawScrollThumb(v.box, entryCount() > 1 ? double(st.cursor) / (entryCount() - 1) : 0);
    hideCursor();
}

// Null on a header or a spacer. The pointer leads into the entries vector and is good only until
// the list is built again.
const FormListEntry* currentForm() {
    if (st.cursor < 0 || st.cursor >= entryCount()) return nullptr;
    const FormListEntry& e = entries()[std::size_t(st.cursor)];
    return e.isForm() ? &e : nullptr;
}

// The list built again with the cursor on fileName when it is still there.
void rebuild(StrView fileName) {
    // fileName must not be a view into an entry, because this call clears the entries before the
    // name is looked up.
    buildFormsList();
    const int at = findFormEntry(fileName);
    // When the file is gone the cursor keeps its old index, and drawList clamps it if the list
    // became shorter.
    if (at >= 0) st.cursor = at;
}

bool isSearchKey(KeyCode k) {
    return (k >= 'A' && k <= 'Z') || (k >= 'a' && k <= 'z') || k == '$' || k == '0' || k == '1';
}

// Adds a character to the search text or takes the last one off, then searches again from the top.
// The text stops growing at eight characters.
void search(KeyCode k) {
    if (k == keyBackspace || k == keyLeft) {
        if (st.searchText.length() > 0) deleteSub(st.searchText, st.searchText.length(), 1);
    } else if (st.searchText.length() < 8) {
        st.searchText.push(foldChar(uint8_t(k)));
    }
    const int n = st.searchText.length();
    // With no match, or with the text emptied, the cursor stays on the first line.
    st.cursor = 0;
    if (n == 0) return;
    for (int i = 0; i < entryCount(); ++i) {
        const FormListEntry& e = entries()[std::size_t(i)];
        // Compares as many leading characters as were typed: "BA" stops at the first form whose
        // name begins with BA.
        if (e.isForm() && namesMatch(copySub(e.name, 1, n), st.searchText)) {
            st.cursor = i;
            return;
        }
    }
}

void toggleQuick() {
    if (currentForm() == nullptr) {
        beep();
        return;
    }
    FormListEntry& e = entries()[std::size_t(st.cursor)];
    e.quick = !e.quick;
    // The save writes the quick list and not the flags, so the list has to be built from the flags
    // first.
    buildQuickForms();
    writeQuickForms();
}

// After the editor changed a form: the list again, and what depends on the kind of file.
void afterEdit(const FormListEntry& e, bool changed) {
    if (!changed) return;
    const Str fileName = e.fileName;
    const int group = int(e.group);
    // Files of these two kinds feed the compiled rules, so a change to either makes the rules
    // compile again; the common definitions also hold prototypes to be reloaded.
    if (group == formKindCoefficients || group == formKindCommon) rules.rulesCompiled = false;
    if (group == formKindCommon) markPrototypesForReload();
    rebuild(fileName);
}

void editForm(bool profile) {
    const FormListEntry* e = currentForm();
    if (e == nullptr) {
        beep();
        return;
    }
    // A copy, since afterEdit still needs the entry's kind and file name while the list is being
    // rebuilt.
    const FormListEntry copy = *e;
    // A shared switch that the editor reads, so it is put back at once and later edits come up
    // without the profile.
    editor.editorShowsProfile = profile;
    const bool changed = editTextFile(copy.fileName, copy.fileName, true);
    editor.editorShowsProfile = false;
    afterEdit(copy, changed);
}

// A name a file can take here: no separators or masks, no device name.
bool acceptableName(StrView name) {
    for (int i = 1; i <= name.len; ++i) {
        const uint8_t c = name.at(i);
        if (c < 32 || c == '/' || c == '\\' || c == ':' || c == '*' || c == '?' || c == '.' || c == '"' ||
            c == '<' || c == '>' || c == '|' || c == ' ')
            return false;
    }
    static constexpr const char* devices[] = {"CON", "PRN", "AUX", "NUL", "CLOCK$"};
    for (const char* d : devices)
        if (namesMatch(name, StrView::of(d))) return false;
    // Covers COM1 to COM9 and LPT1 to LPT9; a plain "COM" or "COM0" passes.
    if (name.len == 4 &&
        (copySub(name, 1, 3) == StrView::of("COM") || copySub(name, 1, 3) == StrView::of("LPT")) &&
        name.at(4) >= '1' && name.at(4) <= '9')
        return false;
    return true;
}

void renameForm(View& v) {
    const FormListEntry* e = currentForm();
    if (e == nullptr) {
        beep();
        return;
    }
    const FormListEntry old = *e;
    showStatus(cp866(" \\F\\1-помощь │Редактиpуйте имя файла"));
    ShortString<8> name = copySub(old.name, 1, 8);
    // Counted inside the box: drawRow puts the same entry at box.top + y, and column 2 is where
    // its name starts.
    const int y = st.cursor - st.top + 1;
    for (;;) {
        const uint8_t attr = paletteAttr(7, 8);
        setTextColor(attr & 0x0F);
        setTextBackground(attr >> 4);
        lineInput.replaceOnFirstKey = true;
        editLine(name, 8, 2, y, anyCharacter, textExitKeys, false, name.length());
        lineInput.replaceOnFirstKey = false;
        // Help leads back to the same field with what was typed so far; any other exit key ends
        // the loop.
        if (uiInput.lastKey == keyF1) {
            callHelp(cp866("REPO"));
            continue;
        }
        break;
    }
    showStatus(screenStatus);
    const Str wanted = upperAscii(trimBlanks(name));
    // Esc, an Alt key, a blank name or the old name leaves the file alone.
    if (uiInput.lastKey == keyEsc || uiInput.altAtKey || isBlank(wanted) || wanted == StrView(old.name)) {
        drawList(v);
        return;
    }
    if (!acceptableName(wanted)) {
        showMessageText(cp866(" Недопустимое имя файла"));
        return;
    }
    const Str newFile = wanted + cp866(".RPT");
    FileVar f;
    assignFile(f, old.fileName);
    // A file of the new name under any case is refused by the rename itself.
    renameFile(f, newFile);
    if (ioResult() != 0) {
        showMessageText(cp866(" Такое имя файла уже имеется"));
        return;
    }
    rebuild(newFile);
    // The saved quick list still holds the old name, so the rebuild brought the entry back
    // unmarked. The mark is set on the new name and saved.
    if (old.quick) {
        const int at = findFormEntry(newFile);
        if (at >= 0) entries()[std::size_t(at)].quick = true;
        buildQuickForms();
        writeQuickForms();
    }
}

void newForm(View& v) {
    // Checked first, since committing a replacement would otherwise take the place of the existing
    // file. Giving up the rename below leaves NONAME behind, and the next new form is then refused
    // here.
    if (fileExists(newFormName)) {
        showMessageText(
            cp866(" Нельзя создать новый файл пока существует файл NONAME. Используйте F6 или F8"));
        return;
    }
    FileVar f;
    openReplacement(f, newFormName, 1, siteNewForm, "w");
    bool ok = ioResult() == 0;
    if (ok) {
        writeText(f, cp866("Новая фоpма, pедактиpуйте ее\n"));
        ok = commitReplacement(f);
    }
    ioResult();
    if (!ok) {
        showMessageText(cp866(" Не могу создать файл ") + newFormName);
        return;
    }
    rebuild(newFormName);
    // Scrolls the new entry into view; renameForm works out the row of its field from st.cursor
    // and st.top.
    drawList(v);
    renameForm(v);
}

void deleteForm() {
    const FormListEntry* e = currentForm();
    if (e == nullptr) {
        beep();
        return;
    }
    const FormListEntry old = *e;
    if (!askYesNo(cp866(" Удаление файла ") + old.fileName + cp866(". Вы увеpены?"))) return;
    FileVar f;
    assignFile(f, old.fileName);
    eraseFile(f);
    if (ioResult() != 0) {
        showMessageText(cp866(" Не могу удалить файл ") + old.fileName);
        return;
    }
    // The deleted file is no longer found, so the quick list built here is already without it and
    // has only to be saved.
    buildFormsList();
    if (old.quick) writeQuickForms();
}

void runCurrent(View& v) {
    const FormListEntry* e = currentForm();
    if (e == nullptr) {
        beep();
        return;
    }
    // Copied because the rebuild after the run clears the entry e points to.
    const Str fileName = e->fileName;
    if (!runForm(fileName)) v.leave = true;
    // A run that ended in the editor may have changed the form's first line, so the titles are
    // read again.
    rebuild(fileName);
}

// A click inside the list puts the cursor on its line.
void clickAt(View& v) {
    const int x = uiInput.clickColumn, y = uiInput.clickRow;
    if (x > screenLeft && x < screenRight && y > v.box.top && y < v.box.bottom) {
        // A click on row 8 with the box top at 5 and st.top at 10 gives entry 12; a click below
        // the last entry changes nothing.
        const int i = st.top + y - v.box.top - 1;
        if (i < entryCount()) st.cursor = i;
    }
}

KeyCode statusWordKey() {
    // The words must match the labels in screenStatus letter for letter, including the Latin p
    // that stands in some of the Russian words. A label changed there has to change here too.
    static constexpr struct {
        Cp866Text<16> word;
        KeyCode key;
    } words[] = {
        {cp866("F1-помощь"), keyF1},  {cp866("Enter-пуск"), keyEnter}, {cp866("F4-pед"), keyF4},
        {cp866("F5-пpофиль"), keyF5}, {cp866("F6-пеpеим."), keyF6},    {cp866("F7-новая"), keyF7},
        {cp866("F8-удалить"), keyF8}, {cp866("F10-меню"), keyF10},
    };
    for (const auto& w : words)
        if (uiInput.clickWord == StrView(w.word)) return w.key;
    return 0;
}

void handleKey(View& v) {
    KeyCode k = uiInput.lastKey;
    // An Alt key is not handled here: the screen closes and the key is marked to be delivered
    // again.
    if (uiInput.altAtKey) {
        uiInput.redeliverKey = true;
        v.leave = true;
        return;
    }
    // A zero key stands for a click. One on a word of the status line becomes that word's key and
    // goes on below like a key press.
    if (k == 0 && uiInput.clickOnStatusRow) k = statusWordKey();
    if (k == 0) {
        if (uiInput.clickRow == 1) {
            v.leave = true;
            return;
        }
        clickAt(v);
        return;
    }
    // Comes before the switch, so letters extend the search. With Ctrl held, Backspace and Left
    // are not taken as search editing.
    if (isSearchKey(k) || ((k == keyBackspace || k == keyLeft) && !uiInput.ctrlAtKey)) {
        search(k);
        return;
    }
    // Any key that gets this far ends the search, and the next letter starts a new one.
    st.searchText = ShortString<8>();
    // One line less than the list shows, so a page of 16 rows moves by 15.
    const int page = std::max(v.rows - 1, 1);
    switch (k) {
        case keyUp:
            --st.cursor;
            break;
        case keyDown:
            ++st.cursor;
            break;
        case keyPgUp:
            st.cursor -= page;
            break;
        case keyPgDn:
            st.cursor += page;
            break;
        case keyHome:
            st.cursor = 0;
            break;
        case keyEnd:
            // Gives -1 for an empty list, which drawList turns into 0.
            st.cursor = entryCount() - 1;
            break;
        case keySpace:
            toggleQuick();
            break;
        case keyEnter:
            runCurrent(v);
            break;
        case keyF1:
            callHelp(cp866("REPO"));
            break;
        case keyF3:
            callCalculator();
            break;
        case keyF4:
            editForm(false);
            break;
        case keyF5:
            editForm(true);
            break;
        case keyF6:
            renameForm(v);
            break;
        case keyF7:
        case keyIns:
            newForm(v);
            break;
        case keyF8:
            deleteForm();
            break;
        case keyF10:
            mainLoop.menuActive = true;  // the menu comes up in the main loop
            v.leave = true;
            break;
        case keyEsc:
            v.leave = true;
            break;
        default:
            break;
    }
}

}  // namespace

void formsScreen() {
    setMode(4);
    toolkit.helpTopic = cp866("REPO");
    buildFormsList();
    View v;
    initBox(v.box, screenLeft, 5, screenRight, bottomRow());
    setBorderStyle(v.box, 1);
    setBoxColours(v.box, paletteColour(3), paletteColour(4));
    setBoxTitle(v.box, cp866("Файлы фоpм (*.RPT)"), paletteColour(37), paletteColour(38));
    openBox(v.box, true);
    // Takes the box top of 5 and the two borders into account; the box is opened with the same
    // numbers above.
    v.rows = std::max(bottomRow() - 5 - 1, 1);
    resetInput();
    while (!v.leave) {
        // Set again on every turn because runs, renames and list builds leave other text in the
        // status line.
        showStatus(screenStatus);
        toolkit.helpTopic = cp866("REPO");
        drawList(v);
        readInput();
        handleKey(v);
    }
    closeBox(v.box);
    showStatus(StrView());
    // The desktop under the box shows the quick list as it was; it is drawn again.
    boxes.desktopDrawn = false;
}

// --- The quick list on the desktop ------------------------------------------------------------

void drawQuickForms() {
    const uint8_t attr = paletteAttr(3, 4), mark = paletteAttr(5, 4);
    int row = quickTop;
    for (const QuickForm& q : formsList.quickForms) {
        Str text = cp866(" ");
        text.append(copySub(q.name, 1, 8));
        while (text.length() < 10)
            text.push(' ');
        text.append(q.title);
        text.push(' ');
        // A blank, eight columns of name and another blank come before the title, so columns 2 to
        // 9 take the second colour.
        for (int c = 1; c <= text.length(); ++c)
            putScreenCell(quickLeft + c - 1, row, makeCell(text.at(c), c >= 2 && c <= 9 ? mark : attr));
        ++row;
    }
}

// Gives the place in the quick list counted from 1, or 0 for a miss: row 4 is the first form and
// row 6 the third. runQuickForm takes the same number and does nothing on 0.
int quickFormAt(int x, int y) {
    const int i = y - quickTop + 1;
    if (i < 1 || i > int(formsList.quickForms.size()) || x < quickLeft || x > quickLeft + 48) return 0;
    return i;
}

void runQuickForm(int i) {
    if (i < 1 || i > int(formsList.quickForms.size())) return;
    const Str fileName = formsList.quickForms[std::size_t(i - 1)].fileName;
    // The answer is dropped, as there is no forms screen here to close.
    runForm(fileName);
}

void installFormsScreen() {
    screenEntries[int(ScreenId::forms)] = formsScreen;
    editorHooks.checkFormLine = checkFormLineByCompiler;
}

}  // namespace kvl
