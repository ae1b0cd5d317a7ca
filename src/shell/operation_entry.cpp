// The two stages of entry, the kind walk shared with the filter's template, question answers,
// and entry's own pass over the subaccount choices of a posting group.
#include "shell/operation_entry.h"

#include "accounts/chart.h"
#include "journal/operation_codes.h"
#include "rules/posting_line.h"
#include "rules/rule_node.h"
#include "rules/rules_state.h"
#include "runtime/host.h"
#include "runtime/number_text.h"
#include "session/options.h"
#include "session/period.h"
#include "shell/operation_line.h"
#include "shell/operations_hooks.h"
#include "terminal/screen.h"
#include "ui/input_routine.h"
#include "ui/line_input.h"
#include "ui/menu.h"
#include "ui/messages.h"
#include "ui/palette.h"
#include "ui/toolkit_hooks.h"
#include "ui/value_entry.h"

namespace kvl {

// Leads the user through one operation on its screen line: the day and its place within the day
// first, then the path down the rules tree, the subaccounts, the amount and the comment. A step
// opens a field or list, turns the key that ended it into a StepKey, and writes its result into
// the Operation once accepted, so leaving halfway keeps the earlier steps and reports them as
// changed. The node where the tree walk stops decides which subaccounts are asked and whether an
// amount is needed. entryState carries the last day, the last list choices and pending menu or
// rules editor requests from one call to the next.
EntryState entryState;

namespace {
const EntryLine* lineEntered = nullptr;  // while stage 2 runs
}  // namespace

// Lets code called during stage 2 repaint the line without holding its EntryLine. Outside stage 2
// lineEntered is null and the call does nothing.
void redrawEntryLine(const Operation& op) {
    if (lineEntered && lineEntered->redraw) lineEntered->redraw(op, *lineEntered);
}

// Forgets the last day, the remembered list choices and the pending requests together.
void resetEntry() {
    entryState = EntryState();
}

namespace {

constexpr auto kindPrompt = cp866(" Выбеpите вид опеpации");
constexpr auto answerPrompt = cp866(" Введите число или стpоку по смыслу опеpации");
// The middle dot of CP866. It opens a value description inside a note and also separates the
// pieces within that description.
constexpr uint8_t descriptionMark = 0xFA;

// Callers treat help and retry alike by running the step again, with help showing its topic first.
// What home and end mean is left to the step.
enum class StepKey { accept, escape, help, home, end, retry };

// Fields and menus here are placed by absolute screen coordinates, so a window left smaller by
// other code has to be widened before they are drawn.
void fullWindow() {
    setWindow(1, 1, screenColumns, screenRowCount());
}

void redraw(const Operation& op, const EntryLine& line) {
    if (line.redraw) line.redraw(op, line);
}

// What the key that ended a field or a list asks for. F10 and the global hotkeys end the step
// as Esc does; the screen opens the menu once entry has unwound.
StepKey classify() {
    // Alt and F10 are tested before anything else, so an Alt combination whose key code also
    // appears in the switch below still leads to the menu and not to an accepted field.
    const KeyCode k = uiInput.lastKey;
    if (uiInput.altAtKey || k == keyF10) {
        entryState.menuKeyPending = true;
        return StepKey::escape;
    }
    // Key code 0 means a mouse click ended the input. Clicks on the two status row words act as F1
    // and F10, a click on row 1 leaves the step, and a click elsewhere just reopens the field or
    // list.
    if (k == 0) {
        if (uiInput.clickOnStatusRow && equals(uiInput.clickWord, cp866("F1-помощь"))) return StepKey::help;
        if (uiInput.clickOnStatusRow && equals(uiInput.clickWord, cp866("F10-меню"))) {
            entryState.menuKeyPending = true;
            // The click is rewritten as a real F10 press, so code that looks at uiInput after
            // entry has unwound finds the key and no longer a status row click.
            uiInput.lastKey = keyF10;
            uiInput.clickOnStatusRow = false;
            return StepKey::escape;
        }
        return uiInput.clickRow == 1 ? StepKey::escape : StepKey::retry;
    }
    switch (k) {
        case keyEsc:
            return StepKey::escape;
        case keyF1:
            return StepKey::help;
        case keyHome:
            return StepKey::home;
        case keyEnd:
            return StepKey::end;
        case keyEnter:
        case keyTab:
        case keyUp:
        case keyDown:
        case keyPgUp:
        case keyPgDn:
        case keyRight:
            return StepKey::accept;
        // An unlisted key neither accepts nor leaves: the caller's loop opens the same step again.
        default:
            return StepKey::retry;
    }
}

// Edits text in a field at screen (x, y) in the input colours; the key that ended it is in uiInput.
StepKey editField(Str& text, int width, int x, int y, const KeySet& chars) {
    // The text is edited in place and may be altered even when the step is then abandoned, so
    // callers pass a copy and take it over only after checking the returned StepKey.
    fullWindow();
    screen.textAttr = paletteAttr(31, 32);
    drawFieldText(text, width, x, y);
    lineInput.replaceOnFirstKey = true;
    editLine(text, width, x, y, chars, textExitKeys, false, 0);
    return classify();
}

void helpOn(StepKey key, StrView topic) {
    if (key == StepKey::help) callHelp(topic);
}

// A menu of items under the line; the 1-based choice in, the result as a StepKey.
StepKey pickFrom(MenuItems& items, StrView title, int x, int y, int& choice, bool delEnd, bool home) {
    // The exit flags belong to the shared menu object. They are set for this one list and cleared
    // right after it, or later menus would also end on Del, Home or End.
    menu.exitOnDelEnd = delEnd;
    menu.exitOnHomeEnd = home;
    fullWindow();
    verticalMenu(items, title, x, y, choice, false);
    menu.exitOnDelEnd = false;
    menu.exitOnHomeEnd = false;
    const KeyCode k = uiInput.lastKey;
    // Alt is checked before the plain key codes, otherwise Alt with Left, Backspace or Del would
    // be taken for the plain key and the menu request would be lost.
    if (uiInput.altAtKey) return classify();
    // Left and Backspace close the list without a choice, so the caller opens it again. The choice
    // variable keeps its value for that next round.
    if (k == keyLeft || k == keyBackspace) return StepKey::retry;
    if (k == keyDel) return StepKey::end;  // the caller tells Del from End by lastKey
    return classify();
}

// Maps the stored position to its list item: 0 gives 1, negative gives 2, positive gives 3.
// enterDayAndPosition turns the item back into -1, 0 or 1, so the order of its three items must
// match.
int dayPositionItem(int position) {
    return position < 0 ? 2 : position > 0 ? 3 : 1;
}

// --- Question answers ----------------------------------------------------------------------

// The value description of a question branch's note: after its first 0xFA up to CR or the end.
Str valueDescription(const RuleNode& node) {
    if (!node.note) return {};
    const Str& note = *node.note;
    // Stays 0 when the note has no mark, which gives an empty description and so a plain answer
    // field. A note "Rate·N·5·1·10" gives "N·5·1·10".
    int from = 0;
    for (int i = 1; i <= note.length(); ++i)
        if (note.at(i) == descriptionMark) {
            from = i + 1;
            break;
        }
    if (from == 0) return {};
    Str out;
    for (int i = from; i <= note.length() && note.at(i) != 13; ++i)
        out.push(note.at(i));
    return out;
}

// The pieces of a description after its first character, each ending at the next 0xFA.
std::vector<Str> descriptionPieces(StrView description) {
    std::vector<Str> pieces;
    Str piece;
    bool any = false;
    // The first piece starts after the mark that follows the letter.
    for (int i = description.at(2) == descriptionMark ? 3 : 2; i <= description.len; ++i) {
        if (description.at(i) == descriptionMark) {
            pieces.push_back(piece);
            piece = Str();
            any = false;
            continue;
        }
        piece.push(description.at(i));
        any = true;
    }
    // A mark at the very end still yields a last, empty piece, so "N·5·" gives "5" and "". A bare
    // letter, or a letter with just its mark, gives no pieces at all.
    if (any || !pieces.empty()) pieces.push_back(piece);
    return pieces;
}

// Asks the answer at screen (x, y); false when the step ended without one (*key says how).
bool askAnswer(const RuleNode& node, Str& answer, int x, int y, StepKey* key) {
    // The folded first letter picks the way of asking, and the pieces after it are read by
    // position. For N they are default, minimum and maximum: "N·5·1·10" offers 5 and takes 1 to
    // 10. For C the first piece is the list's title and the rest are its items. For S the first
    // piece is the default.
    const Str description = valueDescription(node);
    const uint8_t type = foldChar(description.at(1));
    const std::vector<Str> pieces = descriptionPieces(description);
    // A piece that was left out reads as empty, so a short description needs no length checks
    // below.
    auto piece = [&pieces](std::size_t i) { return i < pieces.size() ? trimBlanks(pieces[i]) : Str(); };
    Str prompt = answerPrompt;
    enum { plain, choice, number, text } kind = plain;
    NumberLimits limits;
    if (description.empty()) {
        kind = plain;
    } else if (type == 'C') {
        kind = choice;
    } else if (type == 'N') {
        kind = number;
        limits = numberLimits(piece(1), piece(2));
        if (limits.hasMin && limits.hasMax) {
            prompt = cp866(" Введите число в диапазоне ") + limits.minText + cp866("..") + limits.maxText;
        } else if (limits.hasMin) {
            prompt = cp866(" Введите число >= ") + limits.minText;
        } else if (limits.hasMax) {
            prompt = cp866(" Введите число <= ") + limits.maxText;
        } else {
            prompt = cp866(" Введите число");
        }
    } else if (type == 'S') {
        kind = text;
        prompt = cp866(" Введите стpоку");
    } else if (type != 'Z' && type != 'R' && type != 'X') {
        // An unknown letter is reported but does not block entry: the kind stays plain and any
        // non-blank text is taken.
        showMessageText(cp866(" Непpавильное описание вводимого значения: ·") + description);
    }
    // chooseKind passes "0" for a question not answered before, so "0" gives way to the
    // description's default. Lists are left out because their first piece is a title.
    if ((kind == number || kind == text) && equals(answer, cp866("0")) && !piece(0).empty())
        answer = piece(0);
    if (kind == choice) {
        MenuItems items;
        clearItems(items);
        int choose = 1;
        // The size is cast to int before 1 is taken off, so a description without pieces gives -1
        // and not a huge unsigned number. At most 24 items are offered.
        const int count = int(pieces.size()) - 1 < 24 ? int(pieces.size()) - 1 : 24;
        for (int i = 0; i < count && i < menuMaxItems; ++i) {
            items[std::size_t(i)] = pieces[std::size_t(i + 1)];
            if (equals(trimRight(pieces[std::size_t(i + 1)]), answer)) choose = i + 1;
        }
        // A list without items ends the step with *key untouched. The caller set it to accept, so
        // chooseKind reports this as escaped.
        if (count <= 0) return false;
        for (;;) {
            showStatus(prompt);
            toolkit.helpTopic = cp866("VALU");
            *key = pickFrom(items, piece(0), x, y + 1, choose, false, false);
            if (*key == StepKey::help || *key == StepKey::retry) {
                helpOn(*key, cp866("VALU"));
                continue;
            }
            if (*key != StepKey::accept) return false;
            answer = trimRight(items[std::size_t(choose - 1)]);
            return true;
        }
    }
    for (;;) {
        showStatus(prompt);
        toolkit.helpTopic = cp866("VALU");
        // Each round starts again from the last good answer, so refused input is dropped and not
        // shown again.
        Str edited = answer;
        *key = editField(edited, questionAnswerLength, x, y, anyCharacter);
        if (*key == StepKey::help || *key == StepKey::retry) {
            helpOn(*key, cp866("VALU"));
            continue;
        }
        if (*key != StepKey::accept) return false;
        edited = trimRight(edited);
        if (isBlank(edited)) {
            showMessageText(cp866(" Введенная стpока не должна быть пустой"));
            continue;
        }
        if (kind == number) {
            const RealParse r = textToReal(trimBlanks(edited));
            if (r.error != 0) {
                showMessageText(cp866(" Здесь тpебуется ввести число"));
                continue;
            }
            bool accept = false;
            const Str message = checkNumber(r.value, limits, &accept);
            if (!message.empty()) {
                showMessageText(message);
                // A message does not have to mean refusal: checkNumber may set accept together
                // with a warning, and then the number is kept once the message has been shown.
                if (!accept) continue;
            }
        }
        // The answer is kept as typed text with trailing blanks removed. The parsed number serves
        // only the checks.
        answer = edited;
        return true;
    }
}

// --- Entry's own pass over the subaccount choices -----------------------------------------

bool amountPartUsesAmount(const PostingLine& line) {
    if (line.amountPart.empty()) return true;
    if (!startsExpression(line.amountPart)) return true;  // a coefficient file
    for (int i = 1; i <= line.amountPart.length(); ++i)
        if (line.amountPart.at(i) == '$') return true;
    // An expression that has no '$' and is not a lone number does not depend on the entered
    // amount.
    return textToReal(trimBlanks(line.amountPart)).error == 0;  // a constant factor
}

// One posting that depends on the amount is enough. When none does, enterKindAmountComment skips
// the amount field and sets the amount to 0.
bool groupUsesAmount(const RuleNode& group) {
    if (operationsHooks.groupUsesAmount) return operationsHooks.groupUsesAmount(group);
    for (int slot = 1; slot <= ruleSlots; ++slot) {
        const RuleNode* p = group.child(slot);
        if (!p || !p->isPosting()) continue;
        const PostingLine line = splitPostingLine(p->text);
        if (line.kind == PostingLineKind::posting && amountPartUsesAmount(line)) return true;
    }
    return false;
}

// escaped ends the pass silently, while error comes with a text that the caller shows.
enum class ChoicePass { done, escaped, error };

// The subaccount list of the screens where it is installed; else a plain list of the account's
// first subaccounts.
bool chooseSubaccount(const Account& account, StrView current, int row, int column, Str* designation,
                      Str* name) {
    if (operationsHooks.chooseSubaccount)
        return operationsHooks.chooseSubaccount(account.designation, current, row, column, designation, name);
    MenuItems items;
    clearItems(items);
    // Runs parallel to the menu items, so the 1-based choice leads back to the account at choice -
    // 1 even though children without a record were skipped.
    const Account* at[menuMaxItems] = {};
    int count = 0, choice = 1;
    for (const ChildLink* c = account.children; c && count < menuMaxItems; c = c->next) {
        if (!c->record) continue;
        at[count] = c->record;
        // A backslash in a name would be taken for a hotkey mark.
        Str item = c->record->designation;
        item.push(' ');
        for (int i = 1; i <= c->record->name.length(); ++i)
            if (c->record->name.at(i) != '\\') item.push(c->record->name.at(i));
        items[std::size_t(count)] = MenuItem(item);
        ++count;
        // Tested after count was raised, because menu choices are 1-based. When no item equals the
        // current designation, the first one stays selected.
        if (equals(c->record->designation, current)) choice = count;
    }
    // An account without subaccounts gives the same false as leaving the list, and
    // chooseSubaccounts reports both as escaped.
    if (count == 0) return false;
    for (;;) {
        // pickFrom takes x before y, so column comes before row here, the reverse of this
        // function's own parameter order.
        const StepKey key = pickFrom(items, account.designation, column, row, choice, false, false);
        if (key == StepKey::retry || key == StepKey::help) continue;
        if (key != StepKey::accept) return false;
        *designation = at[choice - 1]->designation;
        *name = at[choice - 1]->name;
        return true;
    }
}

// Every @-word of the group's postings, in slot order, debit before credit, takes the next
// element: chosen from the subaccount list where there is one, else the stored choice must do.
ChoicePass chooseSubaccounts(Operation& op, const EntryLine& line, const RuleNode& group, int* next,
                             Str* error) {
    // Account codes already asked for in this group. Further @-words for the same account take no
    // new element: with first and second words @41, @60 and then @41, 90, only two elements are
    // asked, for 41 and for 60.
    ShortString<10> chosenFor[12];
    int chosen = 0;
    for (int slot = 1; slot <= ruleSlots; ++slot) {
        const RuleNode* p = group.child(slot);
        if (!p || !p->isPosting()) continue;
        const PostingLine words = splitPostingLine(p->text);
        if (words.kind != PostingLineKind::posting) continue;
        for (const auto* word : {&words.first, &words.second}) {
            if (word->at(1) != '@') continue;
            const Str code = copySub(*word, 2, word->length() - 1);
            bool known = false;
            for (int i = 0; i < chosen; ++i)
                known = known || namesMatch(chosenFor[i], code);
            if (known) continue;
            const Account* account = findAccount(code);
            if (!account) {
                *error = cp866(" Отсутствует указанный в @-обpащении счет ") + code;
                return ChoicePass::error;
            }
            // Must come before op.path is indexed below, since *next is 1-based and can reach
            // pathLength + 1.
            if (*next > pathLength) {
                *error = cp866(" Свыше 12-ти элементов в виде опеpации");
                return ChoicePass::error;
            }
            PathElement& e = op.path[*next - 1];
            // The choice stored at this place is preselected, but only if it is a subaccount. A
            // branch or question left there from an earlier kind offers nothing.
            const Str current = elementKind(e) == ElementKind::subaccount ? subaccountDesignation(e) : Str();
            {
                // Worked out anew for each word, because the element stored just before can move
                // where the next one stands on the line.
                const ElementPlace at = elementPlace(op, *next, line.lines);
                Str designation, name;
                if (!chooseSubaccount(*account, current, line.row + at.rowOffset + 1, at.column, &designation,
                                      &name))
                    return ChoicePass::escaped;
                // The element is laid out as a zero byte, the designation, a blank and the name.
                // It is stored and drawn at once, so choices made before an escape stay in op, and
                // the caller finds them by comparing op with its earlier copy.
                Str text;
                text.push(0);
                text.append(designation);
                text.push(' ');
                text.append(name);
                e = PathElement(text);
                redraw(op, line);
            }
            if (chosen < 12) chosenFor[chosen++] = code;
            ++*next;
        }
    }
    return ChoicePass::done;
}

// For questions, equal key, answer, letter and second byte are enough, so other bytes of the
// element may differ without counting as a change.
bool sameElement(const PathElement& a, const PathElement& b) {
    return elementKind(a) == ElementKind::question
               ? std::memcmp(elementBytes(a), elementBytes(b), 25) == 0 ||
                     (equals(questionKey(a), questionKey(b)) &&
                      equals(questionAnswer(a), questionAnswer(b)) &&
                      elementBytes(a)[questionLetterAt] == elementBytes(b)[questionLetterAt] &&
                      elementBytes(a)[questionSecondAt] == elementBytes(b)[questionSecondAt])
               : equals(a, b);
}

// Clears elements k to pathLength, k being 1-based. A k past the end does nothing, which happens
// when the path is full. *changed is only ever raised here, so callers can gather changes from
// several steps in one flag.
void clearFrom(Operation& op, int k, bool* changed) {
    for (int i = k; i <= pathLength; ++i) {
        if (!op.path[i - 1].empty()) *changed = true;
        op.path[i - 1] = PathElement();
    }
}

}  // namespace

// --- Pieces ---------------------------------------------------------------------------------

bool isPeriodBranch(StrView name) {
    return name.at(1) == '<' || name.at(1) == '>';
}

// Reads a sign, an optional blank and MM.YY with the year counted from 1900, and compares whole
// months. For "<03.97" the given month is 1997 * 12 + 3 = 23967: February 1997 is 23966 and holds,
// March does not. ">03.97" holds from March 1997 on, so such a pair covers every month once. A
// malformed name never holds.
bool periodBranchHolds(StrView name, int year, int month) {
    if (!isPeriodBranch(name)) return false;
    int i = 2;
    if (name.at(i) == ' ') ++i;
    auto digit = [&name](int p) { return name.at(p) >= '0' && name.at(p) <= '9' ? name.at(p) - '0' : -1; };
    const int m1 = digit(i), m2 = digit(i + 1), y1 = digit(i + 3), y2 = digit(i + 4);
    if (m1 < 0 || m2 < 0 || name.at(i + 2) != '.' || y1 < 0 || y2 < 0) return false;
    const int given = (1900 + y1 * 10 + y2) * 12 + (m1 * 10 + m2);
    const int now = year * 12 + month;
    return name.at(1) == '<' ? now < given : now >= given;
}

// A missing or unreadable limit is left unset. The widening lets a value that equals the limit
// apart from rounding still pass: a minimum of -5 becomes -5 - 5e-12, and a maximum of 100 becomes
// 100 + 1e-10.
NumberLimits numberLimits(StrView minText, StrView maxText) {
    NumberLimits l;
    const RealParse lo = textToReal(minText), hi = textToReal(maxText);
    // A limit is widened by its own magnitude, so a negative one is widened too.
    if (minText.len > 0 && lo.error == 0) {
        l.hasMin = true;
        l.min = lo.value - absReal(lo.value) * 1e-12;
        l.minText = minText;
    }
    if (maxText.len > 0 && hi.error == 0) {
        l.hasMax = true;
        l.max = hi.value + absReal(hi.value) * 1e-12;
        l.maxText = maxText;
    }
    return l;
}

// An empty result means the number is within the limits. Messages quote the limits as written in
// the description, not the widened values. A number outside a bound that the description did not
// set gets a warning with *accept true, so the caller may keep it.
Str checkNumber(double value, const NumberLimits& l, bool* accept) {
    *accept = false;
    const bool low = value<l.min, high = value> l.max;
    if (!low && !high) {
        *accept = true;
        return {};
    }
    if (l.hasMin && l.hasMax)
        return cp866(" Введенное число лежит вне диапазона ") + l.minText + cp866("..") + l.maxText;
    if (low && l.hasMin) return cp866(" Введенное число меньше, чем ") + l.minText;
    if (high && l.hasMax) return cp866(" Введенное число больше, чем ") + l.maxText;
    *accept = true;
    return cp866(" Невеpоятное число");
}

// --- Stage 1 ----------------------------------------------------------------------------------

EntryResult enterDayAndPosition(Operation& op, int month, const EntryLine& line, bool isNew) {
    EntryResult result;
    const int lastDay = daysInMonth(month, period.workingYear);
    // A new operation starts from the day accepted last, so several entries for one day need no
    // retyping. An existing one starts from its own day.
    int day = isNew ? entryState.lastDay : op.day;
    for (;;) {
        showStatus(cp866(" Укажите число в ") + monthNamePrepositional(month));
        toolkit.helpTopic = cp866("DATE");
        Str text = day > 0 ? intToText(day, 2) : Str(cp866("  "));
        const StepKey key = editField(text, 2, 7, line.row, integerCharacters);
        if (key == StepKey::help || key == StepKey::retry) {
            helpOn(key, cp866("DATE"));
            continue;
        }
        if (key == StepKey::escape) {
            result.exit = EntryExit::escaped;
            return result;
        }
        const IntParse typed = textToInt(trimBlanks(text));
        if (typed.error != 0 || typed.value < 1 || typed.value > lastDay) {
            // A refused number from 0 to 99 stays in the field to be corrected, so 31 in a 30-day
            // month is shown again. Other input brings back the previous day, and 0 shows as
            // blanks.
            day = typed.error == 0 && typed.value >= 0 && typed.value <= 99 ? typed.value : day;
            continue;  // refused: the input stays
        }
        day = typed.value;
        break;
    }
    // The day is stored before the position is asked, so Esc in the list below returns escaped
    // with changed and moved already set. Callers have to look at the flags on that exit too.
    if (day != op.day) result.changed = result.moved = true;
    op.day = uint8_t(day);
    entryState.lastDay = day;
    redraw(op, line);

    MenuItems items;
    clearItems(items);
    items[0] = cp866("в общем поpядке");
    items[1] = cp866("в начале дня ") + charToString(30);
    items[2] = cp866("в конце дня  ") + charToString(31);
    int choice = dayPositionItem(op.dayPosition);
    for (;;) {
        showStatus(cp866(" Уточните, какое положение имеет опеpация в пpеделах этой даты"));
        toolkit.helpTopic = cp866("DPOS");
        const StepKey key = pickFrom(items, StrView(), 9, line.row + 1, choice, false, false);
        if (key == StepKey::help || key == StepKey::retry) {
            helpOn(key, cp866("DPOS"));
            continue;
        }
        if (key != StepKey::accept) {
            result.exit = EntryExit::escaped;
            return result;
        }
        break;
    }
    const int position = choice == 2 ? -1 : choice == 3 ? 1 : 0;
    if (position != op.dayPosition) result.changed = result.moved = true;
    op.dayPosition = int8_t(position);
    redraw(op, line);
    return result;
}

// --- Stage 2 ----------------------------------------------------------------------------------

EntryExit chooseKind(Operation& op, const EntryLine& line, bool forTemplate, bool* changed,
                     const RuleNode** group) {
    *group = nullptr;
    // Goes down one level per round until a node has no branch below it, and that node becomes the
    // group. *group stays null on every other exit. Levels already passed are stored in op by
    // then, and *changed tells of them.
    const RuleNode* node = rules.rulesRoot.get();
    int level = 1;
    while (node->hasBranchChild()) {
        if (level > pathLength) {
            showMessageText(cp866(" Свыше 12-ти элементов в виде опеpации"));
            return EntryExit::error;
        }
        PathElement& stored = op.path[level - 1];
        const RuleNode* taken = nullptr;
        // A question branch is its parent's only child and is taken without asking.
        for (int slot = 1; slot <= ruleSlots && !taken; ++slot) {
            const RuleNode* c = node->child(slot);
            if (c && c->isBranch() && c->name.at(1) == '?') taken = c;
        }
        if (!taken) {
            bool anyPeriod = false;
            // The first period branch that holds for the working year and current month wins; the
            // operation's own date is not used. Once a level has a period branch its ordinary
            // branches are not offered, and if no period holds the walk ends with the rules editor
            // requested.
            for (int slot = 1; slot <= ruleSlots && !taken; ++slot) {
                const RuleNode* c = node->child(slot);
                if (!c || !c->isBranch() || !isPeriodBranch(c->name)) continue;
                anyPeriod = true;
                if (periodBranchHolds(c->name, period.workingYear, period.currentMonth)) taken = c;
            }
            if (anyPeriod && !taken) {
                showMessageText(cp866(" Ошибка: невозможно сделать пpавильный выбоp по пеpиоду вpемени"));
                entryState.rulesEditorPending = true;
                return EntryExit::error;
            }
        }
        if (!taken) {
            // The list of the level's branches, in slot order.
            MenuItems items;
            clearItems(items);
            const RuleNode* at[ruleSlots] = {};
            int count = 0, choice = 0;
            for (int slot = 1; slot <= ruleSlots; ++slot) {
                const RuleNode* c = node->child(slot);
                if (!c || !c->isBranch()) continue;
                at[count] = c;
                items[std::size_t(count)] = MenuItem(c->name);
                ++count;
                // The branch already stored at this level is preselected, so Enter on each list
                // keeps an existing kind.
                if (choice == 0 && !stored.empty() && namesMatch(c->name, stored)) choice = count;
            }
            if (choice == 0)
                choice = entryState.levelChoice[level] >= 1 && entryState.levelChoice[level] <= count
                             ? entryState.levelChoice[level]
                             : 1;
            const ElementPlace place = elementPlace(op, level, line.lines);
            for (;;) {
                showStatus(forTemplate ? StrView(cp866(" Выбеpите шаблон для вида опеpации.  \\E\\n\\d-все  "
                                                       "\\D\\e\\l-очистить"))
                                       : StrView(kindPrompt));
                toolkit.helpTopic = cp866("OPER");
                const StepKey key = pickFrom(items, StrView(), place.column, line.row + place.rowOffset + 1,
                                             choice, forTemplate, true);
                if (key == StepKey::help || key == StepKey::retry) {
                    helpOn(key, cp866("OPER"));
                    continue;
                }
                if (key == StepKey::escape) return EntryExit::escaped;
                if (key == StepKey::home) return EntryExit::toDay;
                if (key == StepKey::end) {
                    // pickFrom returns end for both Del and End. For a template Del empties the
                    // whole path, while End leaves the path as it stands.
                    if (forTemplate && uiInput.lastKey == keyDel) {
                        clearFrom(op, 1, changed);
                        redraw(op, line);
                        return EntryExit::cleared;
                    }
                    return EntryExit::toComment;
                }
                break;
            }
            entryState.levelChoice[level] = choice;
            taken = at[choice - 1];
        }
        // The element of the branch taken.
        PathElement element;
        if (taken->name.at(1) == '?') {
            QuestionName q;
            Str error;
            if (!parseQuestionName(taken->name, &q, &error)) {
                showMessageText(error);
                entryState.rulesEditorPending = true;
                return EntryExit::error;
            }
            const uint8_t* raw = elementBytes(stored);
            // The old answer is offered only if the stored element is this very question, with the
            // same key, letter and second byte. Otherwise the answer starts at "0".
            const bool same = elementKind(stored) == ElementKind::question &&
                              equals(questionKey(stored), q.key) && raw[questionLetterAt] == q.letter &&
                              raw[questionSecondAt] == q.second;
            Str answer = same ? Str(questionAnswer(stored)) : Str(cp866("0"));
            // The question is put into the path for a while so that the line shows it during
            // input. The old element is put back on both outcomes, because the comparison further
            // down needs it to notice a change.
            const PathElement before = stored;
            stored = questionElement(q, answer);
            redraw(op, line);
            const ElementPlace place = elementPlace(op, level, line.lines);
            StepKey key = StepKey::accept;
            // The answer field begins right behind the key: with the element at column 20 and a
            // key of 8 characters, it opens at column 28.
            if (!askAnswer(*taken, answer, place.column + q.key.length(), line.row + place.rowOffset, &key)) {
                stored = before;
                redraw(op, line);
                return key == StepKey::home ? EntryExit::toDay : EntryExit::escaped;
            }
            element = questionElement(q, answer);
            stored = before;
        } else {
            // Seven characters are enough for a sign, a blank and MM.YY, so a longer period branch
            // name is stored without its tail.
            element = isPeriodBranch(taken->name) ? PathElement(copySub(taken->name, 1, 7))
                                                  : PathElement(taken->name);
        }
        if (!sameElement(element, stored)) {
            // Another branch: what lay below the old one means nothing under the new.
            const bool question = elementKind(element) == ElementKind::question &&
                                  elementKind(stored) == ElementKind::question &&
                                  equals(questionKey(element), questionKey(stored));
            *changed = true;
            stored = element;
            // A new answer to the same question leaves the branches below it valid, so they stay.
            // Any other change empties the levels below, and they are asked afresh.
            if (!question) clearFrom(op, level + 1, changed);
        }
        redraw(op, line);
        node = taken;
        ++level;
    }
    *group = node;
    return EntryExit::finished;
}

EntryResult enterKindAmountComment(Operation& op, int month, const EntryLine& line, EntryStart start) {
    // Clears lineEntered on every return path. Without it, redrawEntryLine would later use an
    // EntryLine that may no longer exist.
    struct Entered {
        explicit Entered(const EntryLine& line) { lineEntered = &line; }
        ~Entered() { lineEntered = nullptr; }
    } entered(line);
    EntryResult result;
    const RuleNode* group = nullptr;
    // start is moved on as steps finish, from kind to amount to comment, so a caller can also
    // enter at a later step and skip the earlier ones.
    if (start == EntryStart::kind) {
        const EntryExit walked = chooseKind(op, line, false, &result.changed, &group);
        if (walked == EntryExit::toDay || walked == EntryExit::escaped || walked == EntryExit::error) {
            result.exit = walked;
            return result;
        }
        if (walked == EntryExit::finished) {
            // The balance is built before any subaccount is asked and only for groups that need
            // it. If that fails, the kind already chosen stays in op.
            if (group->subaccountBalancesNeeded && operationsHooks.buildBalanceBefore &&
                !operationsHooks.buildBalanceBefore(month, line.number)) {
                result.exit = EntryExit::error;
                return result;
            }
            // The subaccount choices, then the elements after the last one used are cleared.
            int next = 1;
            for (const RuleNode* n = group; n->parent; n = n->parent)
                ++next;
            bool usesAmount = true;
            Str error;
            // A copy to compare with, since neither pass reports changes itself. It also catches
            // elements stored before the user escaped or an error ended the pass.
            const Operation before = op;
            if (operationsHooks.choosePass) {
                const ElementPlace at = elementPlace(op, next, line.lines);
                if (!operationsHooks.choosePass(op, line.number, line.row + at.rowOffset + 1, at.column,
                                                &next, &usesAmount, &error)) {
                    result.changed = result.changed || std::memcmp(&before, &op, sizeof op) != 0;
                    if (!error.empty()) showMessageText(error);
                    // Without an error text, a failed hook counts as the user leaving.
                    result.exit = error.empty() ? EntryExit::escaped : EntryExit::error;
                    return result;
                }
            } else {
                const ChoicePass pass = chooseSubaccounts(op, line, *group, &next, &error);
                if (pass != ChoicePass::done) {
                    result.changed = result.changed || std::memcmp(&before, &op, sizeof op) != 0;
                    if (pass == ChoicePass::error) showMessageText(error);
                    result.exit = pass == ChoicePass::error ? EntryExit::error : EntryExit::escaped;
                    return result;
                }
                usesAmount = groupUsesAmount(*group);
            }
            if (std::memcmp(&before, &op, sizeof op) != 0) result.changed = true;
            clearFrom(op, next, &result.changed);
            redraw(op, line);
            if (!usesAmount) {
                // An amount left from an earlier kind would not belong to postings that ignore it,
                // so it is zeroed and entry goes straight to the comment.
                if (op.amount != 0) result.changed = true;
                op.amount = 0;
                redraw(op, line);
                start = EntryStart::comment;
            } else {
                start = EntryStart::amount;
            }
        } else {
            start = EntryStart::comment;  // End in a list
        }
    }
    if (start == EntryStart::amount) {
        for (;;) {
            showStatus(cp866(" Введите сумму"));
            toolkit.helpTopic = cp866("SUMM");
            Str text = realToText(op.amount, 13, 2);
            const StepKey key = editField(text, 13, 10, line.row, realCharacters);
            if (key == StepKey::help || key == StepKey::retry) {
                helpOn(key, cp866("SUMM"));
                continue;
            }
            if (key == StepKey::escape || key == StepKey::home) {
                result.exit = key == StepKey::home ? EntryExit::toDay : EntryExit::escaped;
                return result;
            }
            const RealParse typed = textToReal(trimBlanks(text));
            // NaN is the one value unequal to itself. It is refused like unreadable text, and the
            // field reopens with the stored amount.
            if (typed.error != 0 || typed.value != typed.value) continue;
            if (typed.value != op.amount) result.changed = true;
            op.amount = typed.value;
            redraw(op, line);
            break;
        }
    }
    // The comment: the free part of a stamped one, else all of it.
    const int free = freeCommentLength(op.comment);
    const bool stamped = isStamped(op.comment);
    Str text = stamped ? trimRight(copySub(op.comment, 1, free)) : Str(op.comment);
    // Counted from the path as it is now, since the kind chosen above may take more or fewer rows
    // than before.
    const int row = line.row + pathRows(op, line.lines);
    for (;;) {
        showStatus(cp866(" Введите комментаpий"));
        toolkit.helpTopic = cp866("COMM");
        Str edited = text;
        // The mark would make a comment look stamped, or move its stamp.
        const StepKey key = editField(edited, free, pathColumn, row, KeySet(anyCharacter).remove(stampMark));
        if (key == StepKey::help || key == StepKey::retry) {
            helpOn(key, cp866("COMM"));
            continue;
        }
        if (key == StepKey::escape || key == StepKey::home) {
            result.exit = key == StepKey::home ? EntryExit::toDay : EntryExit::escaped;
            return result;
        }
        text = edited;
        break;
    }
    ShortString<commentLength> comment;
    if (stamped) {
        Str free_ = text;
        // Padding keeps the stamp at its fixed place: with 20 free characters and a text of 5, 15
        // blanks are added and the stamp again starts at character 21.
        while (free_.length() < free)
            free_.push(' ');
        comment = free_ + copySub(op.comment, free + 1, commentLength - free);
    } else {
        comment = text;
    }
    // Compared after the stamp is joined on again, so accepting the comment unedited does not
    // count as a change.
    if (differs(comment, op.comment)) result.changed = true;
    op.comment = comment;
    redraw(op, line);
    return result;
}

}  // namespace kvl
