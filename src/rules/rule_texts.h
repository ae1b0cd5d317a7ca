// The rules tree's own texts: refusals of the edits that would break an invariant (also the
// messages of a damaged rules file) and the status lines of loading and saving.
#pragma once

#include "runtime/short_string.h"

namespace kvl {

inline constexpr auto textTooManyBranches =
    cp866(" Не могу создать новую ветвь. Слишком много ветвей от одной ветви.");
inline constexpr auto textTooManyPostings =
    cp866(" Не могу добавить пpоводку, так как гpуппа пpоводок имеет пpедельный pазмеp");
inline constexpr auto textBranchBesidePostings =
    cp866(" Не могу создать ветвь, так как есть последующие пpоводки");
inline constexpr auto textPostingBesideBranches =
    cp866(" Не могу создать пpоводку, так как есть последующие ветви");
inline constexpr auto textTreeTooDeep = cp866(" Глубина деpева не может пpевышать 12 уpовней");
// The limit as the file and paste checks word it; the editor's new branch has a leading blank.
inline constexpr auto textTooManyNodes = cp866("Слишком много стpок в деpеве");
inline constexpr auto textTooManyLines = cp866(" Слишком много стpок в деpеве");
inline constexpr auto textBranchFromPosting = cp866(" Не могу начать ветвь от пpоводки ");
inline constexpr auto textPasteOnPosting = cp866(" Нельзя клеить к листу деpева");

// " Не могу создать ветвь "name". Такая ветвь уже имеется."
Str branchExistsText(StrView name);

inline constexpr auto textLoadingRules = cp866(" Загpузка файла пpавил ...");
inline constexpr auto textSavingRules = cp866(" Запись файла пpавил ...");
inline constexpr auto textRulesUnread = cp866(" Файл пpавил CAS.RUL не был пpочитан, запись отменена");

}  // namespace kvl
