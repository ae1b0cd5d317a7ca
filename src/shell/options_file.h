// KVL.OPT: the options as a short text file of one value per line, CR LF, read at start and
// written after every change.
#pragma once

namespace kvl {

// Reads KVL.OPT into options; a missing or short file leaves the defaults of what it lacks.
void loadOptions();
// Writes KVL.OPT; on failure the message " Не могу записать опции в файл KVL.OPT" and false,
// the options staying in effect for this run.
bool saveOptions();

// At start: the free-access flag is on when a file named "FREE-AT" can be opened as text.
void checkFreeAccessMarker();

// Operations the operations screen shows at once: (R - 4) div lines per operation - 1.
int operationsPerScreen();

}  // namespace kvl
