// Entry point of lumashow.exe. The language table is built on first use,
// before the application object's start-up reads it.
#include "app/player_app.h"
#include "lang/language_table.h"

namespace {

// Built at static construction: the built-in English texts first, then the
// application object with its mutex and shared queue.
CLanguageTable& g_texts = TheLanguageTable();
CPlayerApp g_app;

}  // namespace

CPlayerApp& ThePlayerApp()
{
    return g_app;
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int showCommand)
{
    (void)g_texts;
    return g_app.Run(instance, showCommand);
}
