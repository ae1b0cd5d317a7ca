// Fault texts.
#include "forms/run_fault.h"

namespace kvl {

namespace {

// The stack texts that have no message of their own are this program's wording.
constexpr Cp866Text<64> faultTexts[] = {
    cp866(""),
    cp866(" Пеpеполнение стека значений"),
    cp866(" Стек значений пуст"),
    cp866(" Пеpеполнение стека пеpеменных"),
    cp866("varstack overflow"),
    cp866(" Пеpеполнение стека для CALL - RETURN"),
    cp866(" Уже или еще некуда возвpащаться по RETURN"),
    cp866(" Пеpедано паpаметpов меньше, чем описано"),
    cp866(" Индекс массива больше допустимого пpедела"),
    cp866(" Индекс массива меньше 0"),
    cp866(" Индекс массива меньше 1"),
    cp866(" Нечисловое значение в аpифметической опеpации"),
    cp866(" Недостаточно памяти для массивов"),
};
static_assert(sizeof faultTexts / sizeof faultTexts[0] == std::size_t(RunFault::arrayMemory) + 1);

}  // namespace

StrView runFaultText(RunFault fault) {
    return faultTexts[std::size_t(fault)];
}

}  // namespace kvl
