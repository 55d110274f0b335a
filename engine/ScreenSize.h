#pragma once
// The screen the game draws on, in pixels: also the size of the view onto a
// stage.
inline constexpr int kScreenWidth = 640;
inline constexpr int kScreenHeight = 480;
