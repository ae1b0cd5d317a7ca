// Questions of a running form: the questions window kept open for the run, one line per
// question, F1 for help and Esc to stop; or the answers a batch run was given.
#include "forms/form_error.h"
#include "forms/interpreter_run.h"
#include "forms/statement_hooks.h"
#include "runtime/number_text.h"
#include "terminal/screen.h"
#include "ui/box.h"
#include "ui/input_routine.h"
#include "ui/palette.h"
#include "ui/toolkit_hooks.h"
#include "ui/value_entry.h"

namespace kvl {

namespace {

constexpr auto questionsTitle = cp866("Вопpосы фоpмы");
constexpr auto questionsHelpTopic = cp866("ASKI");
constexpr int questionsLeft = 3, questionsRight = 78;
constexpr int questionRows = 10;

void openQuestions(Run& run) {
    const int bottom = screenRowCount() - 2;
    const int top = bottom - questionRows - 1 > 1 ? bottom - questionRows - 1 : 1;
    Box& box = run.questionsBox;
    initBox(box, questionsLeft, top, questionsRight, bottom);
    setBorderStyle(box, 1);
    setBoxColours(box, paletteColour(3), paletteColour(4));
    setBoxTitle(box, questionsTitle, paletteColour(3), paletteColour(4));
    openBox(box, false);
    run.questionsOpen = true;
    run.questionRow = 0;
}

// Asks on the next row of the window; false when the user pressed Esc.
bool askOnScreen(Run& run, StrView prompt, Str* answer) {
    if (!run.questionsOpen) openQuestions(run);
    const int rows = run.questionsBox.bottom - run.questionsBox.top - 1;
    for (;;) {
        if (++run.questionRow > rows) {
            clearWindow();
            run.questionRow = 1;
        }
        gotoXY(1, run.questionRow);
        // The prompt leaves the answer at least one column of the row.
        writeString(copySub(prompt, 1, 70));
        writeString(StrView::of("? "));
        int width = 74 - whereX();
        width = width < 1 ? 1 : width > 255 ? 255 : width;
        Str typed;
        editText(typed, width, false, false, 0);
        if (uiInput.lastKey == keyEsc) return false;
        if (uiInput.lastKey == keyF1) {
            callHelp(questionsHelpTopic);
            continue;
        }
        *answer = typed;
        return true;
    }
}

}  // namespace

bool askQuestion(Run& run, uint32_t slot, StrView prompt) {
    Str answer;
    if (statementHooks.answerQuestion) {
        if (!statementHooks.answerQuestion(prompt, &answer)) return run.fail(prompt);
    } else if (!askOnScreen(run, prompt, &answer)) {
        return run.fail(escStopText);
    }
    if (answer.empty()) answer = StrView::of(" ");
    const RealParse number = textToReal(trimBlanks(answer));
    const TextId text = formTexts.make(answer);
    assignVariable(run.c.variable(slot), number.error ? stringMarker : number.value, text);
    return true;
}

void closeQuestions(Run& run) {
    if (run.questionsOpen) closeBox(run.questionsBox);
    run.questionsOpen = false;
}

}  // namespace kvl
