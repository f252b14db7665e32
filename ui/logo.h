#pragma once
// ui/logo: the program's 128 x 128 logo, compiled in as a PNG.
struct SDL_Renderer;
struct SDL_Texture;

// A static RGBA texture of the logo, or null if any step fails (the screens
// then leave its space empty).
SDL_Texture* loadLogoTexture(SDL_Renderer* renderer);
