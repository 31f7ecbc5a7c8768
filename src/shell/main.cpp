#include "app/App.h"
#include "shell/wdwStartup.h"

int main(int argc, char *argv[])
{
    App app(argc, argv);
    wdwStartup::instance();
    app.Event_Open();
    return app.exec();
}
