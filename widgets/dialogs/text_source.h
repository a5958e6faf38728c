#pragma once
// Where a window takes its texts: a lookup by string id, normally the program's
// language manager. Windows take their texts through it when they are set up and
// again whenever the language changes.

#include <QString>

#include <functional>

namespace qx {

using TextSource = std::function<QString(int id)>;

// Ids of the texts every program shares.
namespace textid {
inline constexpr int kVersion = 48001;  // "Version "
inline constexpr int kBuiltOn = 48002;  // "Built on "
inline constexpr int kPasswordsDiffer = 48031;
inline constexpr int kPasswordIncorrect = 48032;
inline constexpr int kPasswordRemoved = 48033;
inline constexpr int kPasswordApplied = 48034;
inline constexpr int kOk = 48038;
inline constexpr int kCancel = 48039;
inline constexpr int kHelp = 48040;
inline constexpr int kEnterPasswordCaption = 48041;
inline constexpr int kPasswordProtected = 48042;
inline constexpr int kEnterPassword = 48043;
inline constexpr int kAboutCaption = 48044;
inline constexpr int kAboutNotice = 48045;
inline constexpr int kClose = 48048;
inline constexpr int kChangePasswordCaption = 48049;
inline constexpr int kEnterNewPassword = 48050;
inline constexpr int kNewPassword = 48051;
inline constexpr int kRetypePassword = 48052;
inline constexpr int kCredits = 48055;
}  // namespace textid

// The product's version as the windows show it.
inline constexpr char kProductVersion[] = "3.8";
inline constexpr char kProductBuildDate[] = "18.08.2002";

}  // namespace qx
