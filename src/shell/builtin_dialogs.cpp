// The dialogs of the form language (IY, IM, IR, IS, IA), the journal query into jf.tmp (JF) and
// the tree of operation kinds (TF). In batch runs the dialogs take their answers from the
// statement hooks' answer source, in the order they are asked.
#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "accounts/chart.h"
#include "forms/interpreter.h"
#include "forms/opcodes.h"
#include "forms/statement_hooks.h"
#include "journal/journal_query.h"
#include "runtime/file_names.h"
#include "runtime/number_text.h"
#include "shell/builtin_call.h"
#include "shell/builtin_functions.h"
#include "shell/named_values.h"
#include "ui/input_routine.h"
#include "ui/menu.h"
#include "ui/messages.h"
#include "ui/value_entry.h"

namespace kvl {

BuiltinHooks builtinHooks;

namespace {

// The answer of a batch run, or false after the error (the prompt, as for questions).
bool batchAnswer(FunctionCall& f, StrView prompt, Str* answer) {
    if (statementHooks.answerQuestion(prompt, answer)) return true;
    return f.fail(prompt.len > 0 ? prompt : StrView::of(" "));
}

bool escaped() {
    return uiInput.lastKey == keyEsc;
}

// IY question: 1 for yes, 0 for no.
bool askYesNoFunction(FunctionCall& f) {
    StrView question;
    if (!f.has(1) || !f.text(0, &question)) return false;
    if (statementHooks.answerQuestion) {
        Str answer;
        if (!batchAnswer(f, question, &answer)) return false;
        const Str a = trimBlanks(answer);
        const uint8_t first = a.at(1);
        // Y, Д (either case) and any non-zero number are yes.
        const RealParse r = textToReal(a);
        const bool yes = first == 'Y' || first == 'y' || first == 0x84 || first == 0xA4 || (!r.error && r.value != 0);
        return f.result(1, yes ? 1 : 0);
    }
    const Str shown = question;  // the stack's text may move while the box is up
    const bool yes = askYesNo(shown);
    if (escaped()) return f.fail(escStopText);
    return f.result(1, yes ? 1 : 0);
}

// IM title, item1, ..., itemN, N: the chosen item's number; the first 23 items are offered.
bool menuFunction(FunctionCall& f) {
    double count;
    if (!f.has(1) || !f.number(0, &count)) return false;
    const int n = count >= 1 && count <= 1000 ? int(count) : 0;
    if (n == 0 || !f.has(n + 2)) return f.fail(compilerFaultText);
    StrView title;
    if (!f.text(n + 1, &title)) return false;
    const int offered = n < menuMaxItems ? n : menuMaxItems;
    MenuItems items;
    clearItems(items);
    for (int i = 0; i < offered; ++i) {
        const StackValue& v = f.at(n - i);
        items[std::size_t(i)] = v.isText() ? formTexts.view(v.text) : StrView(intToText(roundHalfAway(v.number), 0));
    }
    const Str shownTitle = isBlank(title) ? Str() : copySub(title, 1, 60);
    int choice = 1;
    if (statementHooks.answerQuestion) {
        Str answer;
        if (!batchAnswer(f, shownTitle, &answer)) return false;
        const IntParse r = textToInt(trimBlanks(answer));
        if (r.error || r.value < 1 || r.value > offered) return f.fail(shownTitle.len > 0 ? shownTitle.view() : StrView::of(" "));
        choice = int(r.value);
    } else {
        verticalMenu(items, shownTitle, 30, 11, choice, false);
        if (uiInput.lastKey != keyEnter) return f.fail(escStopText);
    }
    return f.result(n + 2, choice);
}

// IR prompt, initial, format: a number.
bool askNumberFunction(FunctionCall& f) {
    StrView prompt;
    double value, format;
    if (!f.has(3) || !f.text(2, &prompt) || !f.number(1, &value) || !f.number(0, &format)) return false;
    if (statementHooks.answerQuestion) {
        Str answer;
        if (!batchAnswer(f, prompt, &answer)) return false;
        const RealParse r = textToReal(trimBlanks(answer));
        if (r.error) return f.fail(prompt);
        return f.result(3, r.value);
    }
    const Str shown = prompt;
    askRealDialog(shown, value, format);
    if (escaped()) return f.fail(escStopText);
    return f.result(3, value);
}

// IS prompt, initial text, maximum length: a text.
bool askTextFunction(FunctionCall& f) {
    StrView prompt;
    double width;
    if (!f.has(3) || !f.text(2, &prompt) || !f.number(0, &width)) return false;
    const StackValue& initial = f.at(1);
    Str text = initial.isText() ? formTexts.view(initial.text) : StrView();
    const int w = width < 1 ? 1 : width > 255 ? 255 : int(width);
    if (statementHooks.answerQuestion) {
        Str answer;
        if (!batchAnswer(f, prompt, &answer)) return false;
        return f.resultText(3, copySub(answer, 1, w));
    }
    const Str shown = prompt;
    askTextDialog(shown, text, w);
    if (escaped()) return f.fail(escStopText);
    return f.resultText(3, text);
}

// IA acct: the code of a subaccount the user chooses.
bool chooseSubaccountFunction(FunctionCall& f) {
    if (!f.has(1)) return false;
    ShortString<10> code;
    const Account* a;
    if (!existingAccount(f, 0, &code, &a)) return false;
    if (!hasChildren(*a)) return f.fail3(cp866(" Счет "), code, cp866(" не имеет субсчетов"));
    if (statementHooks.answerQuestion) {
        Str prompt = code;
        prompt.push(' ');
        prompt.append(displayName(*a));
        Str answer;
        if (!batchAnswer(f, prompt, &answer)) return false;
        const Str wanted = trimBlanks(answer);
        for (const Account* child : childrenOf(*a))
            if (equals(child->designation, wanted)) return f.resultText(1, child->designation);
        return f.fail(prompt);
    }
    const Account* chosen = nullptr;
    if (builtinHooks.chooseSubaccount) {
        chosen = builtinHooks.chooseSubaccount(*a);
    } else {
        // Without the subaccount list, a menu of the first subaccounts.
        MenuItems items;
        clearItems(items);
        const Account* listed[menuMaxItems] = {};
        int n = 0;
        for (const Account* child : childrenOf(*a)) {
            if (n == menuMaxItems) break;
            Str item = child->designation;
            item.push(' ');
            item.append(displayName(*child));
            items[std::size_t(n)] = item;
            listed[n++] = child;
        }
        int choice = 1;
        verticalMenu(items, code, 30, 5, choice, false);
        if (uiInput.lastKey == keyEnter && choice >= 1 && choice <= n) chosen = listed[choice - 1];
    }
    if (chosen == nullptr) return f.fail(escStopText);
    return f.resultText(1, chosen->designation);
}

// --- JF ---------------------------------------------------------------------------------------

constexpr auto journalFileName = "jf.tmp";

// A key of the named-value file and a text that fits the record with it.
void storeLine(StrView key, std::string_view line) {
    const int room = namedValueRecordSize - key.len - 8;
    const std::size_t n = line.size() < std::size_t(room) ? line.size() : std::size_t(room);
    setNamedValue(key, StrView::of(line.substr(0, n)), stringMarker);
}

bool journalFunction(FunctionCall& f) {
    StrView q;
    if (!f.has(1) || !f.text(0, &q)) return false;
    const Str query = q;
    const std::vector<std::string> lines = journalQueryLines(query);
    // Made afresh: an old file, or a link in its place, is removed and never followed.
    std::string path;
    if (resolveExisting(StrView::of(journalFileName), &path) == 0) ::unlink(path.c_str());
    const int fd = ::open(journalFileName, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    bool written = fd >= 0;
    for (const std::string& line : lines) {
        if (!written) break;
        const std::string out = line + "\r\n";
        written = ::write(fd, out.data(), out.size()) == ssize_t(out.size());
    }
    if (fd >= 0 && ::close(fd) != 0) written = false;
    if (!written) return f.resultText(1, StrView::of("I/O error"));
    ensureNamedValueFile();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const Str key = cp866("jf.") + intToText(int64_t(i + 1), 0);
        storeLine(key, lines[i]);
    }
    setNamedValue(cp866("jf.N"), StrView(), double(lines.size()));
    return f.resultText(1, lines.empty() ? StrView() : StrView::of(lines.front()));
}

// TF s: the tree of operation kinds into the named values; the number stored under "tf.N".
bool kindTreeFunction(FunctionCall& f) {
    if (!f.has(1)) return false;
    ensureNamedValueFile();
    if (builtinHooks.exportKindTree) builtinHooks.exportKindTree();
    const NamedValue n = getNamedValue(cp866("tf.N"));
    return f.result(1, isStringMarker(n.number) ? 0 : n.number);
}

}  // namespace

void addDialogFunctions(FunctionTable& t) {
    t.add(fnIY, askYesNoFunction);
    t.add(fnIM, menuFunction);
    t.add(fnIR, askNumberFunction);
    t.add(fnIS, askTextFunction);
    t.add(fnIA, chooseSubaccountFunction);
    t.add(fnJF, journalFunction);
    t.add(fnTF, kindTreeFunction);
    t.add(fnRU, runProgramFunction);
}

}  // namespace kvl
