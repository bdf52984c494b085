/*
 * Holds the one table of built-in routines and finds a row by its token kind. The rows are
 * alphabetical, and that order has to match the order of the routine tokens from kAddressMask up
 * to kCount. Compile-time checks reject a table that drifts from that order or a signature with
 * too many parameters, so a lookup is a plain index with no search. A row with a null run function
 * has no run-time rule in this table. A row marked pure changes no variable and runs no other
 * code.
 */
#include "til/routines.h"

#include "til/builtins.h"
#include "til/host_routines.h"

namespace torva::til {

namespace {

// In token order, so a routine's row is found by its kind.
constexpr Routine kRoutines[] = {
    {"addressmask", Token::kAddressMask, "sv:s", false, RunAddressMask, true},
    {"char", Token::kChar, "v:s", false, RunChar, true},
    {"creategadget", Token::kCreateGadget, "vvvvvv:v", false, nullptr, false},
    {"createwindow", Token::kCreateWindow, "svvvv:v", false, nullptr, false},
    {"ddepoke", Token::kDdePoke, "ssss", true, RunDdePoke, false},
    {"dderequest", Token::kDdeRequest, "sss:s", false, RunDdeRequest, true},
    {"destroywindow", Token::kDestroyWindow, "v", true, nullptr, false},
    {"fileexists", Token::kFileExists, "s:v", false, RunFileExists, true},
    {"filequery", Token::kFileQuery, "sssS:v", false, RunFileQuery, false},
    {"fileread", Token::kFileRead, "svS:v", false, RunFileRead, false},
    {"filesize", Token::kFileSize, "s:v", false, RunFileSize, false},
    {"filewrite", Token::kFileWrite, "svs:v", false, RunFileWrite, false},
    {"getwindowattr", Token::kGetWindowAttr, "vv:v", false, nullptr, false},
    {"getwindowhandle", Token::kGetWindowHandle, "s:v", false, nullptr, false},
    {"getwindowtext", Token::kGetWindowText, "v:s", false, nullptr, false},
    {"hasvoice", Token::kHasVoice, "ss:v", false, RunHasVoice, true},
    {"iniread", Token::kIniRead, "ssss:s", false, RunIniRead, false},
    {"iniwrite", Token::kIniWrite, "ssss", true, RunIniWrite, false},
    {"inputquery", Token::kInputQuery, "ssS:v", false, RunInputQuery, false},
    {"inttostr", Token::kIntToStr, "v:s", false, RunIntToStr, true},
    {"iptolongip", Token::kIpToLongIp, "s:s", false, RunIpToLongIp, true},
    {"isop", Token::kIsOp, "ss:v", false, RunIsOp, true},
    {"lineto", Token::kLineTo, "vvv", true, nullptr, false},
    {"listappend", Token::kListAppend, "vs:v", false, nullptr, false},
    {"listclear", Token::kListClear, "v", true, nullptr, false},
    {"listcount", Token::kListCount, "v:v", false, nullptr, false},
    {"listdelete", Token::kListDelete, "vv:v", false, nullptr, false},
    {"listget", Token::kListGet, "vv:s", false, nullptr, false},
    {"listinsert", Token::kListInsert, "vvs:v", false, nullptr, false},
    {"listsearch", Token::kListSearch, "vs:v", false, nullptr, false},
    {"listselection", Token::kListSelection, "v:v", false, nullptr, false},
    {"listsetselection", Token::kListSetSelection, "vv", true, nullptr, false},
    {"loadfromfile", Token::kLoadFromFile, "vs:v", false, nullptr, false},
    {"longiptoip", Token::kLongIpToIp, "s:s", false, RunLongIpToIp, true},
    {"messagebox", Token::kMessageBox, "ssv:v", false, RunMessageBox, false},
    {"moveto", Token::kMoveTo, "vvv", true, nullptr, false},
    {"navigateweb", Token::kNavigateWeb, "vs", true, nullptr, false},
    {"nickcount", Token::kNickCount, "s:v", false, RunNickCount, true},
    {"nicklist", Token::kNickList, "sv:s", false, RunNickList, true},
    {"ord", Token::kOrd, "s:v", false, RunOrd, true},
    {"random", Token::kRandom, "v:v", false, RunRandom, true},
    {"rectangle", Token::kRectangle, "vvvvv", true, nullptr, false},
    {"rgb", Token::kRgb, "vvv:v", false, RunRgb, true},
    {"savetofile", Token::kSaveToFile, "vs:v", false, nullptr, false},
    {"setbrush", Token::kSetBrush, "vvv", true, nullptr, false},
    {"setevent", Token::kSetEvent, "vvs", true, nullptr, false},
    {"setpen", Token::kSetPen, "vvvv", true, nullptr, false},
    {"setwindowattr", Token::kSetWindowAttr, "vvv", true, nullptr, false},
    {"setwindowtext", Token::kSetWindowText, "vs", true, nullptr, false},
    {"showwindow", Token::kShowWindow, "", false, nullptr, false},
    {"snickcount", Token::kSNickCount, "s:v", false, RunSNickCount, true},
    {"snicklist", Token::kSNickList, "sv:s", false, RunSNickList, true},
    {"strcopy", Token::kStrCopy, "svv:s", false, RunStrCopy, true},
    {"strdel", Token::kStrDel, "Svv", true, RunStrDel, false},
    {"strins", Token::kStrIns, "sSv", true, RunStrIns, false},
    {"strlen", Token::kStrLen, "s:v", false, RunStrLen, true},
    {"strlower", Token::kStrLower, "s:s", false, RunStrLower, true},
    {"strmatch", Token::kStrMatch, "ss:v", false, RunStrMatch, true},
    {"strpos", Token::kStrPos, "ss:v", false, RunStrPos, true},
    {"strtoint", Token::kStrToInt, "s:v", false, RunStrToInt, true},
    {"strtoken", Token::kStrToken, "S:s", false, RunStrToken, false},
    {"strtounixtime", Token::kStrToUnixTime, "s:v", false, RunStrToUnixTime, true},
    {"strupper", Token::kStrUpper, "s:s", false, RunStrUpper, true},
    {"textout", Token::kTextOut, "vvvvs", true, nullptr, false},
    {"unixtime", Token::kUnixTime, ":v", false, RunUnixTime, true},
    {"unixtimetostr", Token::kUnixTimeToStr, "sv:s", false, RunUnixTimeToStr, true},
    {"userlevel", Token::kUserLevel, "ss:s", false, RunUserLevel, true},
    {"whereis", Token::kWhereIs, "ss:s", false, RunWhereIs, false},
};

// Requires row i to have kind kAddressMask + i, and the row count to equal kCount minus
// kAddressMask. The routine tokens must therefore be the last ones before kCount, with no gaps:
// row 1, "char", must be kAddressMask + 1. A routine token added without its row, or a row out of
// place, stops the build at the static_assert.
constexpr bool InTokenOrder() {
  for (std::size_t i = 0; i < std::size(kRoutines); ++i)
    if (static_cast<int>(kRoutines[i].kind) != static_cast<int>(Token::kAddressMask) + static_cast<int>(i))
      return false;
  return std::size(kRoutines) ==
         static_cast<std::size_t>(Token::kCount) - static_cast<std::size_t>(Token::kAddressMask);
}
static_assert(InTokenOrder(), "one routine row per routine token, in token order");

// Only the letters before ":" are counted, so the result letter is left out: "vvvvvv:v" counts as
// 6 parameters, within the bound of 8.
constexpr bool SignaturesFit() {
  for (const Routine& r : kRoutines)
    if (SignatureParameters(r.signature).size() > kMaxRoutineParameters) return false;
  return true;
}
static_assert(SignaturesFit());

}  // namespace

// Indexes by the offset from kAddressMask, e.g. Token::kChar gives row 1. There is no range check,
// so kind must be a routine token; any other token indexes outside the table.
const Routine& RoutineOf(Token kind) {
  return kRoutines[static_cast<std::size_t>(kind) - static_cast<std::size_t>(Token::kAddressMask)];
}

// The span covers the static table, so it stays valid for the whole life of the program.
std::span<const Routine> AllRoutines() { return kRoutines; }

}  // namespace torva::til
