#pragma once
// Message boxes and input boxes. Text is always shown as plain text (it often comes from other
// users). Tests answer boxes from a script instead of showing them.
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace nox {

enum class MsgButtons { OK, OKCancel, AbortRetryIgnore, YesNoCancel, YesNo, RetryCancel };
enum class MsgIcon { None, Critical, Question, Exclamation, Information };
enum class MsgResult { OK = 1, Cancel = 2, Abort = 3, Retry = 4, Ignore = 5, Yes = 6, No = 7 };
// Which button is the default (Enter); confirmations use the second (Cancel).
enum class MsgDefault { First, Second, Third };

inline const QString AppTitle = QStringLiteral("NoxConference");

// title: std::nullopt = the program's title "NoxConference"; "" = an empty title.
MsgResult MsgBox(const QString &text, MsgButtons buttons = MsgButtons::OK, MsgIcon icon = MsgIcon::None,
                 const std::optional<QString> &title = std::nullopt, MsgDefault def = MsgDefault::First);

// One-line input box; returns "" when cancelled.
QString InputBox(const QString &prompt, const std::optional<QString> &title = std::nullopt,
                 const QString &defaultText = QString());

// Test hook: while installed, boxes are not shown; each call is recorded and answered by the next
// scripted answer, or by the default button when the script is empty.
struct MsgBoxCall {
    QString text;
    QString title;
    MsgButtons buttons;
    MsgIcon icon;
    bool isInput = false;
};
class MsgBoxScript {
public:
    MsgBoxScript();   // installs the hook
    ~MsgBoxScript();  // removes it
    void answer(MsgResult r) { m_answers.append(r); }
    void answerInput(const QString &text) { m_inputs.append(text); }
    const QList<MsgBoxCall> &calls() const { return m_calls; }
    void clear() { m_calls.clear(); }
    // Called (if set) for each box, after it is recorded, before it is answered.
    std::function<void(const MsgBoxCall &)> onCall;

private:
    friend MsgResult MsgBox(const QString &, MsgButtons, MsgIcon, const std::optional<QString> &, MsgDefault);
    friend QString InputBox(const QString &, const std::optional<QString> &, const QString &);
    QList<MsgResult> m_answers;
    QStringList m_inputs;
    QList<MsgBoxCall> m_calls;
};

} // namespace nox
