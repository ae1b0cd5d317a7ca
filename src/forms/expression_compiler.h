// The expression compiler of the form language: numbers, texts, variables, the operators with
// their priorities, the square-bracket calls of built-in functions, user routines and arrays,
// and account references. Each construct appends its instructions, postfix, to the list being
// compiled (formCompiler.list).
#pragma once

#include <cstdint>

#include "forms/program.h"
#include "runtime/short_string.h"

namespace kvl {

// One expression at the position; false with formError set on an error.
bool compileExpressionHere();

// The arguments of a call, e1, e2, ..., each followed by a store-argument instruction with its
// index; their count in *count. More than 30 is " Слишком много паpаметpов".
bool compileArguments(int* count);

// A stand-alone expression (the calculator, the amounts of postings, the subaccount filter):
// compiled into a list of its own, never into a form being compiled, with the line counter 0.
// *constant tells whether it uses no variable, call, parenthesis or "~", so that the caller may
// run it once and keep the value. *end is the position (1-based) where the expression ended.
// False with formError set on an error.
bool compileExpression(StrView text, Program* out, bool* constant = nullptr, int* end = nullptr);

// A variable name at the position: a Latin letter and, right after it, an optional letter or
// digit (upper case; "?" for a one-letter name), or "$" when dollar is allowed. Moves over it
// and the blanks after it; false, with nothing moved, when no name stands there.
bool readVariableName(uint8_t* name1, uint8_t* name2, bool dollar = true);

// The characters of an account reference up to a blank, comma, "]" or the end of the line
// (at most 10 kept); moves over them and the blanks after them.
ShortString<10> readAccountCode(const char* stops = " ,]");

// A "[" call at the position ("[" included).
bool compileBracket();

// The letter of an array operand of a statement ("%" too when percent is allowed); moves over
// it and the blanks after it. False with " Должна идти латинская буква (имя массива) или %".
bool readArrayName(uint8_t* name, bool percent);

// "," then blanks, or 'Должна идти ","'.
bool expectComma();

inline constexpr auto unexpectedCharText = cp866("Неожиданный символ");
inline constexpr auto closingParenthesisText = cp866("Должна идти \")\"");
inline constexpr auto commaText = cp866("Должна идти \",\"");
inline constexpr auto closingBracketText = cp866("Должна идти \"]\"");
inline constexpr auto tooManyParametersText = cp866(" Слишком много паpаметpов");
inline constexpr auto arrayNameText = cp866(" Должна идти латинская буква (имя массива) или %");

}  // namespace kvl
