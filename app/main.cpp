#include "platformchoice.h"
#include "scoredlg.h"

#include <QApplication>

// The application: it lives exactly as long as its main window is open.
class CScoreApp : public QApplication {
public:
    CScoreApp(int& argc, char** argv) : QApplication(argc, argv) {}

    bool InitInstance()
    {
        setOrganizationName(QStringLiteral("StumpWatch"));
        CScoreDlg dlg;
        dlg.DoModal();
        return false;
    }
};

int main(int argc, char* argv[])
{
    PreferXcbOnWayland();
    CScoreApp app(argc, argv);
    app.InitInstance();
    return 0;
}
