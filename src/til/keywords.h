/*
 * Builds, at compile time, the two word tables the compiler looks words up in. One maps each
 * reserved word, written in lower case, to the Token kind that stands for it; the other maps each
 * directive word, written in upper case, to a Directive value. Both tables search their rows by
 * halving, so the rows must stay sorted by byte, and a row out of place can hide others from
 * lookups with no compile error. Several words may share a kind: all "$" identifiers give
 * kBuiltinIdent, so the kind alone does not tell them apart. FindKeyword treats any negative id as
 * a miss, so no row may carry one.
 */
#pragma once
// The reserved words of the script language (keywords, type and operator words, the
// script-state words, the "$" identifiers and the built-in routines) and the compiler
// directives.

#include <cstdint>
#include <optional>
#include <string_view>

#include "irc/vocabulary.h"
#include "til/tokens.h"

namespace torva::til {

namespace keyword_detail {
// Casts a Token to the 16-bit id a VocabRow holds. Being consteval, it runs only while the rows
// are built, so each id is a constant. FindKeyword casts the id back to Token, so the two casts
// must agree.
consteval std::int16_t T(Token t) { return static_cast<std::int16_t>(t); }
}  // namespace keyword_detail

// Sorted by byte, searched by halving on the lower-cased word.
inline constexpr irc::VocabRow kKeywordRows[] = {
    {"$activeurl", keyword_detail::T(Token::kBuiltinIdent)},
    {"$activeurlpage", keyword_detail::T(Token::kBuiltinIdent)},
    {"$activeurltitle", keyword_detail::T(Token::kBuiltinIdent)},
    {"$activewin", keyword_detail::T(Token::kBuiltinIdent)},
    {"$audience", keyword_detail::T(Token::kBuiltinIdent)},
    {"$date", keyword_detail::T(Token::kBuiltinIdent)},
    {"$day", keyword_detail::T(Token::kBuiltinIdent)},
    {"$host", keyword_detail::T(Token::kBuiltinIdent)},
    {"$input", keyword_detail::T(Token::kBuiltinIdent)},
    {"$ip", keyword_detail::T(Token::kBuiltinIdent)},
    {"$logpath", keyword_detail::T(Token::kBuiltinIdent)},
    {"$me", keyword_detail::T(Token::kBuiltinIdent)},
    {"$members", keyword_detail::T(Token::kBuiltinIdent)},
    {"$mode", keyword_detail::T(Token::kBuiltinIdent)},
    {"$netid", keyword_detail::T(Token::kBuiltinIdent)},
    {"$read", keyword_detail::T(Token::kBuiltinIdent)},
    {"$server", keyword_detail::T(Token::kBuiltinIdent)},
    {"$soundpath", keyword_detail::T(Token::kBuiltinIdent)},
    {"$time", keyword_detail::T(Token::kBuiltinIdent)},
    {"$topic", keyword_detail::T(Token::kBuiltinIdent)},
    {"$torvapath", keyword_detail::T(Token::kBuiltinIdent)},
    {"$url", keyword_detail::T(Token::kBuiltinIdent)},
    {"$version", keyword_detail::T(Token::kBuiltinIdent)},
    {"$write", keyword_detail::T(Token::kBuiltinIdent)},
    {"addressmask", keyword_detail::T(Token::kAddressMask)},
    {"and", keyword_detail::T(Token::kAnd)},
    {"array", keyword_detail::T(Token::kArray)},
    {"autoshowwindows", keyword_detail::T(Token::kAutoShowWindows)},
    {"begin", keyword_detail::T(Token::kBegin)},
    {"bitand", keyword_detail::T(Token::kBitAnd)},
    {"bitnot", keyword_detail::T(Token::kBitNot)},
    {"bitor", keyword_detail::T(Token::kBitOr)},
    {"bitxor", keyword_detail::T(Token::kBitXor)},
    {"breathe", keyword_detail::T(Token::kBreathe)},
    {"case", keyword_detail::T(Token::kCase)},
    {"char", keyword_detail::T(Token::kChar)},
    {"command", keyword_detail::T(Token::kCommand)},
    {"const", keyword_detail::T(Token::kConst)},
    {"creategadget", keyword_detail::T(Token::kCreateGadget)},
    {"createwindow", keyword_detail::T(Token::kCreateWindow)},
    {"ddepoke", keyword_detail::T(Token::kDdePoke)},
    {"dderequest", keyword_detail::T(Token::kDdeRequest)},
    {"destroywindow", keyword_detail::T(Token::kDestroyWindow)},
    {"do", keyword_detail::T(Token::kDo)},
    {"else", keyword_detail::T(Token::kElse)},
    {"end", keyword_detail::T(Token::kEnd)},
    {"false", keyword_detail::T(Token::kFalse)},
    {"fileexists", keyword_detail::T(Token::kFileExists)},
    {"filequery", keyword_detail::T(Token::kFileQuery)},
    {"fileread", keyword_detail::T(Token::kFileRead)},
    {"filesize", keyword_detail::T(Token::kFileSize)},
    {"filewrite", keyword_detail::T(Token::kFileWrite)},
    {"for", keyword_detail::T(Token::kFor)},
    {"function", keyword_detail::T(Token::kFunction)},
    {"getwindowattr", keyword_detail::T(Token::kGetWindowAttr)},
    {"getwindowhandle", keyword_detail::T(Token::kGetWindowHandle)},
    {"getwindowtext", keyword_detail::T(Token::kGetWindowText)},
    {"halt", keyword_detail::T(Token::kHalt)},
    {"hasvoice", keyword_detail::T(Token::kHasVoice)},
    {"if", keyword_detail::T(Token::kIf)},
    {"iniread", keyword_detail::T(Token::kIniRead)},
    {"iniwrite", keyword_detail::T(Token::kIniWrite)},
    {"inputquery", keyword_detail::T(Token::kInputQuery)},
    {"inttostr", keyword_detail::T(Token::kIntToStr)},
    {"iptolongip", keyword_detail::T(Token::kIpToLongIp)},
    {"isop", keyword_detail::T(Token::kIsOp)},
    {"lineto", keyword_detail::T(Token::kLineTo)},
    {"listappend", keyword_detail::T(Token::kListAppend)},
    {"listclear", keyword_detail::T(Token::kListClear)},
    {"listcount", keyword_detail::T(Token::kListCount)},
    {"listdelete", keyword_detail::T(Token::kListDelete)},
    {"listget", keyword_detail::T(Token::kListGet)},
    {"listinsert", keyword_detail::T(Token::kListInsert)},
    {"listsearch", keyword_detail::T(Token::kListSearch)},
    {"listselection", keyword_detail::T(Token::kListSelection)},
    {"listsetselection", keyword_detail::T(Token::kListSetSelection)},
    {"loadfromfile", keyword_detail::T(Token::kLoadFromFile)},
    {"longiptoip", keyword_detail::T(Token::kLongIpToIp)},
    {"messagebox", keyword_detail::T(Token::kMessageBox)},
    {"mod", keyword_detail::T(Token::kMod)},
    {"moveto", keyword_detail::T(Token::kMoveTo)},
    {"navigateweb", keyword_detail::T(Token::kNavigateWeb)},
    {"nickcount", keyword_detail::T(Token::kNickCount)},
    {"nicklist", keyword_detail::T(Token::kNickList)},
    {"not", keyword_detail::T(Token::kNot)},
    {"of", keyword_detail::T(Token::kOf)},
    {"or", keyword_detail::T(Token::kOr)},
    {"ord", keyword_detail::T(Token::kOrd)},
    {"pause", keyword_detail::T(Token::kPause)},
    {"procedure", keyword_detail::T(Token::kProcedure)},
    {"random", keyword_detail::T(Token::kRandom)},
    {"rectangle", keyword_detail::T(Token::kRectangle)},
    {"repeat", keyword_detail::T(Token::kRepeat)},
    {"rgb", keyword_detail::T(Token::kRgb)},
    {"savetofile", keyword_detail::T(Token::kSaveToFile)},
    {"scriptresult", keyword_detail::T(Token::kScriptResult)},
    {"setbrush", keyword_detail::T(Token::kSetBrush)},
    {"setevent", keyword_detail::T(Token::kSetEvent)},
    {"setpen", keyword_detail::T(Token::kSetPen)},
    {"setwindowattr", keyword_detail::T(Token::kSetWindowAttr)},
    {"setwindowtext", keyword_detail::T(Token::kSetWindowText)},
    {"shl", keyword_detail::T(Token::kShl)},
    {"showwindow", keyword_detail::T(Token::kShowWindow)},
    {"shr", keyword_detail::T(Token::kShr)},
    {"snickcount", keyword_detail::T(Token::kSNickCount)},
    {"snicklist", keyword_detail::T(Token::kSNickList)},
    {"strcopy", keyword_detail::T(Token::kStrCopy)},
    {"strdel", keyword_detail::T(Token::kStrDel)},
    {"string", keyword_detail::T(Token::kStringType)},
    {"strins", keyword_detail::T(Token::kStrIns)},
    {"strlen", keyword_detail::T(Token::kStrLen)},
    {"strlower", keyword_detail::T(Token::kStrLower)},
    {"strmatch", keyword_detail::T(Token::kStrMatch)},
    {"strpos", keyword_detail::T(Token::kStrPos)},
    {"strtoint", keyword_detail::T(Token::kStrToInt)},
    {"strtoken", keyword_detail::T(Token::kStrToken)},
    {"strtounixtime", keyword_detail::T(Token::kStrToUnixTime)},
    {"strupper", keyword_detail::T(Token::kStrUpper)},
    {"textout", keyword_detail::T(Token::kTextOut)},
    {"then", keyword_detail::T(Token::kThen)},
    {"to", keyword_detail::T(Token::kTo)},
    {"true", keyword_detail::T(Token::kTrue)},
    {"unixtime", keyword_detail::T(Token::kUnixTime)},
    {"unixtimetostr", keyword_detail::T(Token::kUnixTimeToStr)},
    {"until", keyword_detail::T(Token::kUntil)},
    {"userlevel", keyword_detail::T(Token::kUserLevel)},
    {"value", keyword_detail::T(Token::kValueType)},
    {"var", keyword_detail::T(Token::kVar)},
    {"variant", keyword_detail::T(Token::kVariantType)},
    {"whereis", keyword_detail::T(Token::kWhereIs)},
    {"while", keyword_detail::T(Token::kWhile)},
    {"writeln", keyword_detail::T(Token::kWriteln)},
    {"xor", keyword_detail::T(Token::kXor)},
};
// Searched by halving on the rows above, so their byte order is a rule. "$" sorts below every
// lower-case letter, which is why the "$" identifiers come first. A word sorts before its longer
// forms, as "$activeurl" before "$activeurlpage" and "$activeurltitle", and the "list" words are
// ordered by their next letters. A new reserved word must be placed in that order.
inline constexpr irc::VocabTable kKeywordTable{kKeywordRows, irc::CaseRule::Lower, -1, irc::Search::Binary};

// The token kind of a lower-cased word, nothing when it is not reserved.
std::optional<Token> FindKeyword(std::string_view lower_word);
// The first reserved word of a token kind ("" when none): how run-time messages name the
// kind of a tree node.
std::string_view KeywordName(Token kind);

// Compiler directives: the first word of a directive comment, upper-cased.
enum class Directive : std::int16_t {
  // Both "$I" and "$INCLUDE" carry this id, so the short and long spellings are one directive.
  kInclude = 1,
  // These numbers are written as bare ids in kDirectiveRows, so a change here needs the same
  // change there; "$P+" carries 3.
  kStatisticsOn = 3,
  // "$P-" carries 4, turning statistics off again.
  kStatisticsOff = 4,
  // The three conditional directives "$IFDEF", "$ELSEIF" and "$ENDIF" carry 5, 6 and 7 in the
  // rows.
  kIfDef = 5,
  kElseIf = 6,
  kEndIf = 7
};
// Kept in byte order like the keyword rows. "$ELSEIF" comes before "$ENDIF" because L precedes N,
// "$I" before "$IFDEF" and "$INCLUDE" as their prefix, and "$P+" before "$P-" because + (0x2B)
// precedes - (0x2D). Seven rows give six directives, as two spellings share id 1.
inline constexpr irc::VocabRow kDirectiveRows[] = {
    {"$ELSEIF", 6}, {"$ENDIF", 7}, {"$I", 1}, {"$IFDEF", 5}, {"$INCLUDE", 1}, {"$P+", 3}, {"$P-", 4},
};
// Its rows are in upper case, so directive words are compared in upper case, as the comment on
// Directive states, where keywords are compared in lower case.
inline constexpr irc::VocabTable kDirectiveTable{kDirectiveRows, irc::CaseRule::AsGiven, -1, irc::Search::Binary};

}  // namespace torva::til
