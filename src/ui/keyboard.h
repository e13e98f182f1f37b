#pragma once

#include <imgui.h>

// Keyboard use beyond what ImGui 1.86 offers: Tab and Shift+Tab through every control of the
// window in reading order (ImGui tabs only between text fields of one window), and Enter like
// Space (ImGui keeps Enter for text input).
namespace lapsong::keyboard {

// Before ImGui::NewFrame: Enter and the keypad's Enter activate the focused control, as Space does.
// Inline: the window shell calls it too, without linking the views.
inline void mapActivationKeys(ImGuiIO& io) {
    const auto down = [&io](ImGuiKey key) { return io.KeyMap[key] >= 0 && io.KeysDown[io.KeyMap[key]]; };
    if (down(ImGuiKey_Enter) || down(ImGuiKey_KeyPadEnter)) io.NavInputs[ImGuiNavInput_Activate] = 1.0f;
}

// The parts of the window, in the order Tab visits them.
enum class TabGroup { MainPanel, Footer, About };
// The part that the controls drawn from now on belong to.
void setTabGroup(TabGroup group);

// At the start of a frame, after NewFrame: a Tab or Shift+Tab moves the focus to the next or
// previous control of the last frame's tab order (wrapping around) and scrolls it into view. While
// a modal window is open, Tab goes round its own controls only; an open drop-down keeps the keys.
void beginFrame();

// Controls recorded between these two form one tab stop, as the items of a tree view do: Tab
// enters the list at the control focused there last (else its first) and leaves it for the next
// stop after the list; arrows move inside. `id` is fixed per list.
void beginTabList(ImGuiID id);
void endTabList();

// Records a control as a tab stop: its identity and rectangle, in the current window. Disabled
// controls are passed over.
void addTabStop(ImGuiID id, ImVec2 min, ImVec2 max);
// The last item as a tab stop.
void addLastItemAsTabStop();

}  // namespace lapsong::keyboard
