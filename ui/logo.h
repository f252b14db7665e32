#pragma once
// ui/logo: the program's 128 x 128 logo, compiled in as a PNG.
struct SDL_Renderer;
struct SDL_Texture;
struct SDL_Window;

// A static RGBA texture of the logo, or null if any step fails (the screens
// then leave its space empty).
SDL_Texture* loadLogoTexture(SDL_Renderer* renderer);

// Gives the window the logo as its icon, for the desktops that take a
// window's own icon (X11, and Wayland compositors with the toplevel-icon
// protocol); the others find it through the app id and the desktop entry.
// Without a logo the window keeps the desktop's default icon.
void setWindowIcon(SDL_Window* window);
