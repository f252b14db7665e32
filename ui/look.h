#pragma once
// ui/look: the program's light look on top of Dear ImGui: the display scale,
// the two Inter fonts, the palette and the style. Process-wide, like ImGui's
// own context; set on the interface thread only.
#include <imgui.h>

#include <cmath>

// Display content scale the look was built for: one point is uiScale pixels.
extern float uiScale;
// Inter Regular (the atlas's first font) and Inter SemiBold; semiBoldFont falls
// back to the regular font when it could not be added.
extern ImFont* regularFont;
extern ImFont* semiBoldFont;

// Points to pixels.
inline float pt(float points) { return points * uiScale; }
// The advance of one line of text of `size` points, whole pixels.
inline float lineHeight(float size) { return std::round(size * uiScale * 1.45f); }

// Rebuilds the style from ImGui's defaults for `scale`, so calling it again for
// a new scale never multiplies an already scaled style.
void applyLook(float scale);

// Adds Inter Regular at 17 px as the first font (before the backends start).
ImFont* addRegularFont();
// Adds Inter SemiBold at 16 px and remembers both fonts.
void addSemiBoldFont();

// Palette, RGBA.
inline constexpr ImU32 Ink = IM_COL32(25, 30, 37, 255);
inline constexpr ImU32 InkSoft = IM_COL32(92, 100, 112, 255);
inline constexpr ImU32 InkMuted = IM_COL32(138, 146, 158, 255);
inline constexpr ImU32 Accent = IM_COL32(47, 111, 235, 255);
inline constexpr ImU32 AccentHover = IM_COL32(36, 95, 214, 255);
inline constexpr ImU32 AccentPressed = IM_COL32(29, 80, 186, 255);
inline constexpr ImU32 Line = IM_COL32(225, 228, 233, 255);
inline constexpr ImU32 LineHover = IM_COL32(200, 205, 212, 255);
inline constexpr ImU32 ButtonLine = IM_COL32(214, 218, 224, 255);
inline constexpr ImU32 Fill = IM_COL32(240, 242, 245, 255);
inline constexpr ImU32 Backdrop = IM_COL32(245, 246, 248, 255);
inline constexpr ImU32 Good = IM_COL32(22, 140, 78, 255);
inline constexpr ImU32 GoodLight = IM_COL32(226, 244, 233, 255);
inline constexpr ImU32 Bad = IM_COL32(196, 43, 43, 255);
inline constexpr ImU32 BadLight = IM_COL32(253, 235, 235, 255);
inline constexpr ImU32 Track = IM_COL32(229, 232, 237, 255);
inline constexpr ImU32 Stage = IM_COL32(23, 26, 31, 255);
inline constexpr ImU32 StageText = IM_COL32(170, 176, 186, 255);
inline constexpr ImU32 White = IM_COL32(255, 255, 255, 255);
