#pragma once
// Helpers for the shared-dialog tests: a fixture that puts the hand-over variables and the
// process's current folder back afterwards, and a driver that acts on a modal window once it is up.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>

#include "platform/cursor.h"
#include "shared/core/Globals.h"

namespace nox::testing {

class DialogGlobalsFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_cwd = QDir::currentPath();
        m_saved = {BaseFolder, ProgramFolderOverride, FileDialogExt, FileDialogFolder, OfferedFileName,
                   DownloadFileName, BrowserPath, InputResult};
        m_mode = FileDialogMode;
        m_pathMode = PathFormMode;
        m_kind = BrowserKind;
    }
    void TearDown() override
    {
        QDir::setCurrent(m_cwd);
        BaseFolder = m_saved[0];
        ProgramFolderOverride = m_saved[1];
        FileDialogExt = m_saved[2];
        FileDialogFolder = m_saved[3];
        OfferedFileName = m_saved[4];
        DownloadFileName = m_saved[5];
        BrowserPath = m_saved[6];
        InputResult = m_saved[7];
        FileDialogMode = m_mode;
        PathFormMode = m_pathMode;
        BrowserKind = m_kind;
        BrowserPromptCancelled = false;
        FileDialogHasSelection = false;
        FileDialogPath.clear();
        FileDialogName.clear();
        FileDialogSelOnly = 0;
        SetBusy(false); // the splash leaves the busy pointer for the next window
    }

private:
    QString m_cwd;
    QStringList m_saved;
    int16_t m_mode = 0;
    int16_t m_pathMode = 0;
    int16_t m_kind = 0;
};

// Runs act(window) once a modal window of type T is the active modal widget (and again for each
// further one while times > 1). Stops polling when destroyed.
template <class T>
class WhenModal {
public:
    explicit WhenModal(std::function<void(T *)> act, int times = 1) : m_act(std::move(act)), m_left(times)
    {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            T *w = qobject_cast<T *>(QApplication::activeModalWidget());
            if (!w || w == m_last)
                return;
            m_last = w;
            ++m_seen;
            if (--m_left <= 0)
                m_timer.stop();
            m_act(w);
        });
        m_timer.start();
    }
    int seen() const { return m_seen; }

private:
    std::function<void(T *)> m_act;
    QTimer m_timer;
    QPointer<T> m_last;
    int m_left;
    int m_seen = 0;
};

inline bool writeFile(const QString &path, const QByteArray &bytes, bool executable = false)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write(bytes);
    f.close();
    if (executable)
        f.setPermissions(f.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther);
    return true;
}

} // namespace nox::testing
