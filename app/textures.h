#pragma once
// app/textures: the small static textures of the review (face and box
// thumbnails). Interface thread only: SDL's renderer is not to be used from
// another.
#include <SDL3/SDL.h>

#include <cstdint>
#include <vector>

// A 96 x 96 texture of a thumbnail's RGBA pixels (blended, smoothed), or null
// when there are fewer pixels than one thumbnail or SDL cannot make it.
SDL_Texture* thumbnailTexture(SDL_Renderer* renderer, const std::vector<uint8_t>& rgba);

// Destroys every texture of the list and empties it.
void destroyTextures(std::vector<SDL_Texture*>& textures);
