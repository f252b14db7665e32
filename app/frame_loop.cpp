// app/frame_loop: brings the window up, runs the loop at the pace drawFrame
// sets, and takes everything down in an order that stops the background
// threads before the textures and the renderer they feed are destroyed.
#include "app/frame_loop.h"

#include <SDL3/SDL.h>
#include <imgui_impl_sdl3.h>
#include <imgui_impl_sdlrenderer3.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "app/draw_frame.h"
#include "app/events.h"
#include "app/open_set.h"
#include "app/preview.h"
#include "app/set_scan.h"
#include "app/title.h"
#include "ui/logo.h"
#include "ui/look.h"

static float sanitizedScale(float scale) { return scale > 0 ? scale : 1.0f; }

StartSizes startSizes(float contentScale) {
    float s = sanitizedScale(contentScale);
    return StartSizes{s, int(1100 * s), int(740 * s), int(760 * s), int(540 * s)};
}

bool startUp(App& app) {
    // The identifier is the app id (Wayland) and the window class (X11): the
    // desktop entry's name, so the desktop groups the window with its launcher.
    SDL_SetAppMetadata("Obscurio", "1", "obscurio");
    // SDL 3.2 puts X11 (XWayland) before Wayland unless the compositor has the
    // fifo protocol, which few have yet; a Wayland session gets a Wayland
    // window (its own scale on a HiDPI output), an X11 one X11. SDL_VIDEO_DRIVER
    // in the environment still decides over this.
    SDL_SetHint(SDL_HINT_VIDEO_DRIVER, "wayland,x11");
    if (!SDL_Init(SDL_INIT_VIDEO)) return false;

    StartSizes sizes = startSizes(SDL_GetDisplayContentScale(SDL_GetPrimaryDisplay()));
    app.window = SDL_CreateWindow("Obscurio", sizes.width, sizes.height,
                                  SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIDDEN | SDL_WINDOW_HIGH_PIXEL_DENSITY);
    if (!app.window) return false;
    SDL_SetWindowMinimumSize(app.window, sizes.minWidth, sizes.minHeight);
    app.renderer = SDL_CreateRenderer(app.window, nullptr);
    if (!app.renderer) return false;
    SDL_SetRenderVSync(app.renderer, 1);
    SDL_SetWindowPosition(app.window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
    SDL_ShowWindow(app.window);

    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGui::GetIO().IniFilename = nullptr;
    // Every control can be reached with Tab and the arrow keys.
    ImGui::GetIO().ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
    // Escape backs out of what the window shows (app/keys); the keyboard stays
    // where it was.
    ImGui::GetIO().ConfigNavEscapeClearFocusItem = false;
    addRegularFont();
    applyLook(sizes.scale);
    ImGui_ImplSDL3_InitForSDLRenderer(app.window, app.renderer);
    ImGui_ImplSDLRenderer3_Init(app.renderer);

    appStart(app);
    return true;
}

void appStart(App& app) {
    app.wakeEventType = SDL_RegisterEvents(1);
    addSemiBoldFont();
    app.logoTexture = loadLogoTexture(app.renderer);
    setWindowIcon(app.window);
    updateTitle(app);
}

bool handleQueuedEvents(App& app, int32_t waitMs) {
    bool quit = false;
    SDL_Event event;
    if (!SDL_WaitEventTimeout(&event, waitMs)) return false;
    do {
        ImGui_ImplSDL3_ProcessEvent(&event);
        if (event.type == SDL_EVENT_WINDOW_DISPLAY_SCALE_CHANGED)
            applyLook(sanitizedScale(SDL_GetDisplayContentScale(SDL_GetDisplayForWindow(app.window))));
        handleEvent(app, event);
        if (app.wakeEventType != 0 && event.type == app.wakeEventType) {
            SDL_free(event.user.data1);
            SDL_free(event.user.data2);
        }
        if (event.type == SDL_EVENT_QUIT) quit = true;
    } while (SDL_PollEvent(&event));
    return quit;
}

void beginFrame(ImVec2 viewport) {
    ImGui_ImplSDLRenderer3_NewFrame();
    ImGui_ImplSDL3_NewFrame();
    if (viewport.x > 0 && viewport.y > 0) {
        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize = viewport;
        io.DisplayFramebufferScale = ImVec2(1, 1);
    }
    ImGui::NewFrame();
}

void endFrame(App& app) {
    ImGui::Render();
    ImGuiIO& io = ImGui::GetIO();
    SDL_SetRenderScale(app.renderer, io.DisplayFramebufferScale.x, io.DisplayFramebufferScale.y);
    SDL_SetRenderDrawColor(app.renderer, 245, 246, 248, 255);
    SDL_RenderClear(app.renderer);
    ImGui_ImplSDLRenderer3_RenderDrawData(ImGui::GetDrawData(), app.renderer);
}

void buildFrame(App& app, ImVec2 viewport) {
    beginFrame(viewport);
    drawFrame(app);
    endFrame(app);
}

bool runPass(App& app) {
    bool quit = handleQueuedEvents(app, app.eventWaitMs);
    if (!(SDL_GetWindowFlags(app.window) & SDL_WINDOW_MINIMIZED)) {
        buildFrame(app);
        SDL_RenderPresent(app.renderer);
    }
    return !quit;
}

void shutDown(App& app) {
    app.job.jobCancel.store(true);
    if (app.jobThread.joinable()) app.jobThread.join();
    closeSet(app);
    stopPlayer(app);
    app.job.jobState.store(JobState::Idle);
    releaseMedia(app);
    if (app.logoTexture) SDL_DestroyTexture(app.logoTexture);
    app.logoTexture = nullptr;

    ImGui_ImplSDLRenderer3_Shutdown();
    ImGui_ImplSDL3_Shutdown();
    ImGui::DestroyContext();
    regularFont = semiBoldFont = nullptr;
    SDL_DestroyRenderer(app.renderer);
    SDL_DestroyWindow(app.window);
    app.renderer = nullptr;
    app.window = nullptr;
    SDL_Quit();
}

std::vector<std::string> pathsToOpenAtStart(int argc, char** argv) {
    std::vector<std::string> paths;
    for (int i = 1; i < argc; ++i) {
        if (!argv[i] || !argv[i][0]) continue;
        std::error_code error;
        std::filesystem::path full = std::filesystem::absolute(argv[i], error);
        paths.push_back(error ? std::string(argv[i]) : full.lexically_normal().string());
    }
    return paths;
}

int obscurioMain(const std::vector<std::string>& openAtStart) {
    App app;
    if (!startUp(app)) {
        std::string error = SDL_GetError();  // the message box may overwrite it
        std::fprintf(stderr, "Obscurio: %s\n", error.c_str());
        SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Obscurio", error.c_str(), app.window);
        return 1;
    }
    openPaths(app, openAtStart);
    while (runPass(app)) {
    }
    shutDown(app);
    return 0;
}
