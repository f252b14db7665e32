// app/textures: thumbnail textures (see textures.h).
#include "app/textures.h"

#include "track/face_track.h"

SDL_Texture* thumbnailTexture(SDL_Renderer* renderer, const std::vector<uint8_t>& rgba) {
    // SDL_UpdateTexture below reads ThumbnailSide rows of ThumbnailSide * 4 bytes however many the
    // vector holds, so a shorter one, such as the empty picture of a box drawn before any frame,
    // has to stop here.
    if (!renderer || rgba.size() < size_t(ThumbnailBytes)) return nullptr;
    // ABGR8888 names a packed 32-bit value; on a little-endian machine its bytes lie in memory as
    // R, G, B, A.
    SDL_Texture* t =
        SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STATIC, ThumbnailSide, ThumbnailSide);
    if (!t) return nullptr;
    SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(t, SDL_SCALEMODE_LINEAR);
    SDL_UpdateTexture(t, nullptr, rgba.data(), ThumbnailSide * 4);
    return t;
}

void destroyTextures(std::vector<SDL_Texture*>& textures) {
    for (SDL_Texture* t : textures)
        if (t) SDL_DestroyTexture(t);
    textures.clear();
}
