#pragma once
// The messages of the script language and their three line formats: compiler errors and
// script errors name the source line, run-time errors do not. Every line is a display line
// of the Error Message category.

#include <string>
#include <string_view>

namespace torva::til {

// Numbered compiler errors.
enum class CompileError : int {
  kTypeMismatch = 0,
  kInvalidStringOperation = 1,
  kVariableParameterExpected = 2,
  kStringVariableParameterExpected = 3,
  kVariantVariableExpected = 4,
  kCompilerException = 5,
  kSyntaxError = 6,
  kSemicolonExpected = 7,
  kUndeclaredIdentifier = 8,
  kLowIndexAboveHigh = 9,
  kUndefinedParameterType = 10,
  kOutOfMemory = 11,
  kDirectiveTooLong = 12,
  kUnknownDirective = 13,
  kIncludeNotFound = 14,
  kBadResultType = 15,  // has no text of its own: "unknown"
};

// The text of a compiler error; `current_token` fills in the syntax error.
std::string CompileErrorText(int code, std::string_view current_token);

std::string CompilerErrorLine(int line, std::string_view text);
std::string ScriptErrorLine(int line, std::string_view text);
std::string RunTimeErrorLine(std::string_view text);

// Script error texts.
inline constexpr std::string_view kErrorInNumericConstant = "error in numeric constant";
inline constexpr std::string_view kErrorInCharacterConstant = "error in character constant";
inline constexpr std::string_view kUnexpectedEndOfScript = "unexpected end of script";
inline constexpr std::string_view kInvalidStringOperation = "invalid string operation";
inline constexpr std::string_view kVariableExpectedOnLeft = "Variable expected on left side of assignment";
inline constexpr std::string_view kVariableExpectedAfterFor = "Variable expected after FOR";
inline constexpr std::string_view kErrorInStatement = "error in statement: ";
inline constexpr std::string_view kExceptionInScript = "Exception in script: ";
inline constexpr std::string_view kOrdNeedsCharacter = "ord expects at least 1 character";
inline constexpr std::string_view kUnusableCommandType = "Unable to use this type in command";

// Run-time error texts.
inline constexpr std::string_view kInvalidArrayIndex = "Invalid array index";
inline constexpr std::string_view kNullReturn = "NULL return on evaluation/unitialized variable or expression ";
inline constexpr std::string_view kSomethingWrong = "something is wrong in \"value\" ";

// The line of a run ended by an exception.
std::string ExceptionHaltedLine(std::string_view message);

}  // namespace torva::til
