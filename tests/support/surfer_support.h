#pragma once
// Driving the WebSkiff window in tests: waiting for its page and clicking a link on it as a user
// would (a real mouse click in the middle of the link's first hot spot).
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <memory>

#include "browser/PageView.h"
#include "browser/SurferForm.h"
#include "platform/core/wait.h"
#include "shared/InputForm.h"
#include "shared/PromptHooks.h"
#include "shared/core/AddressRecord.h"
#include "shared/core/Globals.h"

namespace nox::testing {

// Waits until the window has drawn its page to the end.
inline bool WaitPageDone(SurferForm *f, double seconds = 15)
{
    return WaitUntil([f] { return !f->RenderRunning && f->LabelStatus->text() == QLatin1String("Document Done."); },
                     seconds);
}

// All the text the page drew, in drawing order.
inline QString PageText(const SurferForm *f)
{
    QString all;
    for (const DrawOp &op : f->page().ops)
        if (op.kind == DrawOp::Text)
            all += op.text;
    return all;
}

// The first hot spot of the link whose tag text contains target.
inline const HotSpot *HotSpotOf(const SurferForm *f, const QString &target)
{
    const PageLayout &p = f->page();
    for (const HotSpot &h : p.hotSpots)
        if (p.anchors[h.anchor - 1].text.contains(target))
            return &h;
    return nullptr;
}

// Clicks the middle of that hot spot; false when the page has no such link.
inline bool ClickLink(SurferForm *f, const QString &target)
{
    const HotSpot *h = HotSpotOf(f, target);
    if (!h)
        return false;
    const QPoint at(int(f->Display->toPixelsX((h->left + h->right) / 2)),
                    int(f->Display->toPixelsY((h->top + h->bottom) / 2)));
    QTest::mouseClick(f->Display, Qt::LeftButton, {}, at);
    return true;
}

// The connect prompt over address group 0 holding these addresses (the data folder's nxcfiles
// must exist), with "Who's Been On?" opening WebSkiff as the main window has it; nullptr when the
// group cannot be written. The caller closes it with CloseConnectPrompt.
inline std::unique_ptr<InputForm> OpenConnectPrompt(const QStringList &addresses)
{
    QList<AddressRecord> group;
    for (const QString &a : addresses) {
        AddressRecord r;
        r.Email = a;
        group.append(r);
    }
    if (!WriteAddressGroup(0, group))
        return nullptr;
    CurrentAddressGroup = 0;
    OpenBrowserHook = [] { OpenSurferForm(); };
    InputMode = 3;
    auto prompt = std::make_unique<InputForm>();
    prompt->show();
    return prompt;
}
inline void CloseConnectPrompt(std::unique_ptr<InputForm> prompt)
{
    prompt->close();
    prompt.reset();
    AddressBook.clear();
    AddressCount = 0;
    InputMode = 0;
}

// Presses the prompt's "Who's Been On?" and, inside the wait its button makes while the browser
// is open, clicks the links whose targets hold these texts in turn, each once the page is drawn.
// True when every link was clicked, the browser has closed and the prompt is back.
inline bool FollowFromWhosBeenOn(InputForm &prompt, const QStringList &links, double seconds = 20)
{
    int clicked = 0;
    QTimer user;
    user.setInterval(30);
    QObject::connect(&user, &QTimer::timeout, &user, [&] {
        SurferForm *f = TheSurferForm();
        if (clicked == links.size() || !f || f->RenderRunning || f->LabelStatus->text() != QLatin1String("Document Done."))
            return;
        if (ClickLink(f, links[clicked]))
            ++clicked;
    });
    user.start();
    QTimer::singleShot(0, &prompt, [&] { QTest::mouseClick(prompt.Label20, Qt::LeftButton); });
    return WaitUntil([&] { return clicked == links.size() && !SurferFormOpen && prompt.isEnabled(); }, seconds);
}

} // namespace nox::testing
