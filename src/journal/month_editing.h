// Changes to the loaded month as the operations screen makes them: a new operation, deleting,
// sorting by day and position, exchanging neighbours, and moving the current operation.
#pragma once

namespace kvl {

// Appends a blank operation dated today (stamped when stamps are in use) and makes it current.
// Refused with "Слишком много опеpаций в одном месяце" at the limit, or when no month is loaded.
bool newOperation();
// After " Удаление опеpации. Вы увеpены?": deletes the current operation and its document file;
// the previous operation becomes current. False when not deleted.
bool deleteCurrent();
// Restores the order by day, then position within the day (start, ordinary, end), keeping the
// order of entry among equals and the current operation current. With currentMoved the current
// operation is first taken out and put last, so it goes after the operations it now ties with.
void sortMonth(bool currentMoved);
// Exchanges the current operation with the next after " Пеpестановка. Вы увеpены? ", when the
// two share the day and the position; the next becomes current.
bool swapWithNext();
// Operation n, else the last.
void gotoNumber(int n);
// The first operation of day d or later, else the last.
void gotoDay(int d);

}  // namespace kvl
