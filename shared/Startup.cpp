#include "shared/Startup.h"

#include <QApplication>

namespace nox {
// Placeholder until the splash window exists: the program has nothing to show yet.
int RunProgram(QApplication &app)
{
    Q_UNUSED(app);
    return 0;
}
} // namespace nox
