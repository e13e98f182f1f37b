#pragma once

#include <imgui.h>

#include <functional>
#include <string>
#include <string_view>

#include "ui/ui_services.h"

// The window's shared widgets, built once on ImGui's primitives: panels, a wrapping row, a
// hyperlink, a scrolling area that shrinks to its content, and text that is always plain data.
//
// Names are data, never markup: ImGui hides everything after "##" in a label and reads labels as
// identities, so every text that comes from the drive (names, paths, statuses) goes through these
// helpers, which draw it as it is and take identities from the caller's ID scope.
namespace lapsong::widgets {

// The text with every control character (below U+0020, and U+007F) shown as U+FFFD, so that a
// name always stays one line high, and right-to-left runs in reading order (visualOrder). A text
// without right-to-left characters is otherwise kept byte for byte.
std::string displayText(std::string_view text);
// The same for a text of several lines: its line breaks stay.
std::string displayLines(std::string_view text);

// One line of plain text in the current font and text colour.
void text(std::string_view text);
// Plain text that wraps at the right edge of the current window and keeps its line breaks.
void wrappedText(std::string_view text);
void wrappedText(std::string_view text, ImU32 color);

// Draws plain text from `min`, cut off with "…" at `max.x`, in the current font and text colour.
// True when the text was cut.
bool clippedText(ImDrawList& drawList, ImVec2 min, ImVec2 max, std::string_view text);
// One line of plain text at most `maxWidth` wide: a longer text ends in "…" where it is cut and
// shows whole in a tooltip while the pointer rests on it.
void textCut(std::string_view text, float maxWidth);
// Shows `text` whole in a tooltip while the pointer is over the last item, when `cut` is true.
void tooltipWhenCut(bool cut, std::string_view text);

// Buttons with the program's own fixed labels.
bool button(const char* label);
bool smallButton(const char* label);
// The width a button will take, for laying out a row before drawing it.
float buttonWidth(const char* label);

// A bar across the available width, filled to `fraction` (0 to 1), with `overlay` centred on it,
// or the share as a percentage when `overlay` is empty. The text is dark where it lies on the fill
// and strong where it lies on the empty part, so that it reads on both.
void progressBar(float fraction, std::string_view overlay = {});

// Vertical space of `height` points (scaled to pixels) on top of the usual spacing between items.
void addSpace(float height);

// A collapsible section, initially collapsed, with `header` as its text. Its identity is `id` in
// the current ID scope, never the header text. True while open.
bool collapsingSection(const char* id, std::string_view header);

// A drop-down whose closed state shows `preview` as plain text. `id` is an identity only (it must
// start with "##"). When it returns true, fill the list and call endCombo().
bool beginCombo(const char* id, std::string_view preview, float width);
void endCombo();
// An entry of an open drop-down that shows `text` as plain text; `id` as for beginCombo.
bool selectable(const char* id, std::string_view text, bool selected);

// A panel along the bottom edge of the window, as high as its content, with no decoration.
void beginBottomPanel(const char* id);
// Ends the bottom panel and gives its height.
float endBottomPanel();
// A panel over the rest of the window, above `bottomInset` points kept for the bottom panel.
void beginCentralPanel(const char* id, float bottomInset);
void endCentralPanel();

// Places items side by side and starts a new line when the next one does not fit in the window.
class WrappingRow {
public:
    // Text that may itself break between words.
    void text(std::string_view text);
    bool smallButton(const char* label);

private:
    void place(float width, float spacing);
    bool first_ = true;
};

// A text that opens `address` with the system's opener when clicked.
bool hyperlink(std::string_view text, const std::string& address, const UiServices& services);

// A vertically scrolling area across the available width, as high as its content but no higher
// than `maxHeight`; while the content is larger it keeps at least 64 × 64 points. `id` is fixed
// per area, so the area's scroll position lasts between frames.
void beginScrollArea(const char* id, float maxHeight);
void endScrollArea();

// Where widgets landed, for tests: the observer hears every labelled item with its rectangle.
// Nothing observes in the program.
using ItemObserver = std::function<void(std::string_view label, ImVec2 min, ImVec2 max)>;
void setItemObserver(ItemObserver observer);
// Reports the last item under `label`, or an explicit rectangle.
void noteItem(std::string_view label);
void noteItem(std::string_view label, ImVec2 min, ImVec2 max);

}  // namespace lapsong::widgets
