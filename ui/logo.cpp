// ui/logo: decodes the embedded logo and uploads it once, in appStart, and
// hands it to the window as its icon. SDL 3.2
// reads no PNG itself, so the picture goes through the program's stb decoder.
#include "ui/logo.h"

#include <SDL3/SDL.h>
#include <stb_image.h>

#include "assets/embedded.h"

SDL_Texture* loadLogoTexture(SDL_Renderer* renderer) {
    EmbeddedFile png = embeddedLogo();
    int w = 0, h = 0, channels = 0;
    stbi_uc* rgba = stbi_load_from_memory(png.data, int(png.size), &w, &h, &channels, 4);
    if (!rgba) return nullptr;
    SDL_Texture* texture =
        SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STATIC, w, h);
    if (texture && !SDL_UpdateTexture(texture, nullptr, rgba, w * 4)) {
        SDL_DestroyTexture(texture);
        texture = nullptr;
    }
    stbi_image_free(rgba);
    if (texture) {
        SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
        SDL_SetTextureScaleMode(texture, SDL_SCALEMODE_LINEAR);
    }
    return texture;
}

void setWindowIcon(SDL_Window* window) {
    EmbeddedFile png = embeddedLogo();
    int w = 0, h = 0, channels = 0;
    stbi_uc* rgba = stbi_load_from_memory(png.data, int(png.size), &w, &h, &channels, 4);
    if (!rgba) return;
    if (SDL_Surface* icon = SDL_CreateSurfaceFrom(w, h, SDL_PIXELFORMAT_ABGR8888, rgba, w * 4)) {
        SDL_SetWindowIcon(window, icon);  // SDL keeps its own copy
        SDL_DestroySurface(icon);
    }
    stbi_image_free(rgba);
}
