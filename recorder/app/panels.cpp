/*
 * Builds the skinned panels of the playback and recording views from named child controls and
 * turns arrow and Enter keys into bar moves or commands. PanelMedia puts together a display, a
 * levels panel, and either a boost selector (recording) or a position bar (playback). The
 * arrow-driven panels share ArrowPanel, which shows a button pressed while its arrow key is held.
 * Bars move by 0.05 per arrow key or button tap, and the cyclic selector wraps its index through
 * fold_index so any int picks an item. Prev, Next and Pause are raised with on_command.
 */
#include "panels.h"

#include <cstdint>

namespace vocamo {

namespace {

constexpr double kStep = 0.05;

}  // namespace

// Folds any index into 0..count-1, wrapping negatives: with count 4, index -1 gives (-1 % 4 + 4) %
// 4 = 3 and index 5 gives 1. A count of zero or less gives 0.
int fold_index(int index, int count) {
  if (count <= 0) return 0;
  // In 64 bits, so that the lowest int folds too.
  const std::int64_t n = count;
  return static_cast<int>(((static_cast<std::int64_t>(index) % n) + n) % n);
}

// --- Display ---------------------------------------------------------------------

PanelDisplay::PanelDisplay(skinner::Container& container, const std::wstring& name) : ControlPanel(container, name) {
  clock_ = std::make_unique<skinner::ControlFrame>(get_inner(), L"frmClock");
  title_ = std::make_unique<skinner::ControlFrame>(get_inner(), L"frmTitle");
  info_ = std::make_unique<skinner::ControlFrame>(get_inner(), L"frmInfo");
}

PanelDisplay::~PanelDisplay() {
  info_.reset();
  title_.reset();
  clock_.reset();
}

// Left and Right become the Prev and Next commands; only these two keys return true.
bool PanelDisplay::on_key_down(skinner::KeyCode key) {
  if (key == skinner::KeyCode::Left) {
    on_command(this, L"Prev");
    return true;
  }
  if (key == skinner::KeyCode::Right) {
    on_command(this, L"Next");
    return true;
  }
  return false;
}

// --- Levels ----------------------------------------------------------------------

PanelLevels::PanelLevels(skinner::Container& container, const std::wstring& name, bool recording)
    : ControlPanel(container, name) {
  left_ = std::make_unique<skinner::ControlProgress>(get_inner(), L"pbLeft");
  right_ = std::make_unique<skinner::ControlProgress>(get_inner(), L"pbRight");
  volume_ = std::make_unique<skinner::ControlProgress>(get_inner(), L"pbVolume");
  check_volume_ = std::make_unique<skinner::ControlCheckBox>(get_inner(), L"chkVolume");
  check_vas_ = std::make_unique<skinner::ControlCheckBox>(get_inner(), L"chkVAS");
  // Only one check box shows: the volume box on playback, the VAS box on recording.
  check_volume_->set_visible(!recording);
  check_vas_->set_visible(recording);
}

PanelLevels::~PanelLevels() {
  check_vas_.reset();
  check_volume_.reset();
  volume_.reset();
  right_.reset();
  left_.reset();
}

// Dragging the volume bar moves it to the tracked value as the drag goes; other senders are
// ignored.
void PanelLevels::on_value_tracking(skinner::Control* sender, double value) {
  if (sender == volume_.get()) volume_->set_value(value);
}

// The check boxes only show whether the bar is above 0: a tap that
// toggled one puts its mark back where the bar says.
void PanelLevels::on_click(skinner::Control* sender, const skinner::ClickInfo& info) {
  if (sender == check_volume_.get() || sender == check_vas_.get())
    static_cast<skinner::ControlCheckBox*>(sender)->set_checked(volume_->get_value() > 0);
  ControlPanel::on_click(sender, info);
}

// Each arrow moves the volume bar by kStep: from 0.50, Left gives 0.45 and Right gives 0.55.
bool PanelLevels::on_key_down(skinner::KeyCode key) {
  if (key == skinner::KeyCode::Left) {
    volume_->set_value(volume_->get_value() - kStep);
    return true;
  }
  if (key == skinner::KeyCode::Right) {
    volume_->set_value(volume_->get_value() + kStep);
    return true;
  }
  return false;
}

// --- Arrow buttons ---------------------------------------------------------------

ArrowPanel::ArrowPanel(skinner::Container& container, const std::wstring& name) : ControlPanel(container, name) {
  left_button_ = std::make_unique<skinner::ControlButton>(get_inner(), L"btnLeft");
  right_button_ = std::make_unique<skinner::ControlButton>(get_inner(), L"btnRight");
}

ArrowPanel::~ArrowPanel() {
  right_button_.reset();
  left_button_.reset();
}

// An arrow key shows its button pressed until on_key_up or on_focus_lost releases it.
bool ArrowPanel::on_key_down(skinner::KeyCode key) {
  if (key == skinner::KeyCode::Left) {
    left_button_->set_pressed(true);
    return true;
  }
  if (key == skinner::KeyCode::Right) {
    right_button_->set_pressed(true);
    return true;
  }
  return false;
}

bool ArrowPanel::on_key_up(skinner::KeyCode key) {
  if (key == skinner::KeyCode::Left) {
    left_button_->set_pressed(false);
    return true;
  }
  if (key == skinner::KeyCode::Right) {
    right_button_->set_pressed(false);
    return true;
  }
  return false;
}

// Both buttons are released here, so none stays drawn pressed when the key-up reaches another
// control.
void ArrowPanel::on_focus_lost() {
  left_button_->set_pressed(false);
  right_button_->set_pressed(false);
  ControlPanel::on_focus_lost();
}

// --- Position --------------------------------------------------------------------

PanelPosition::PanelPosition(skinner::Container& container, const std::wstring& name) : ArrowPanel(container, name) {
  position_ = std::make_unique<skinner::ControlProgress>(get_inner(), L"pbPosition");
}

PanelPosition::~PanelPosition() { position_.reset(); }

// A tap on the left or right button steps the position bar by 0.05; unlike CyclicCombo, this
// handler does not pass the click on to ControlPanel.
void PanelPosition::on_click(skinner::Control* sender, const skinner::ClickInfo&) {
  if (sender == left_button_.get()) position_->set_value(position_->get_value() - kStep);
  if (sender == right_button_.get()) position_->set_value(position_->get_value() + kStep);
}

void PanelPosition::on_value_tracking(skinner::Control* sender, double value) {
  if (sender == position_.get()) position_->set_value(value);
}

// --- Cyclic selector -------------------------------------------------------------

CyclicCombo::CyclicCombo(skinner::Container& container, const std::wstring& name) : ArrowPanel(container, name) {
  text_ = std::make_unique<skinner::ControlFrame>(get_inner(), L"frmText");
}

CyclicCombo::~CyclicCombo() { text_.reset(); }

void CyclicCombo::on_click(skinner::Control* sender, const skinner::ClickInfo& info) {
  if (sender == left_button_.get()) {
    // The index steps by one but goes to 0 at the int limits, so the step never overflows; refresh
    // then folds it into range.
    index = index == INT32_MIN ? 0 : index - 1;
    refresh();
  } else if (sender == right_button_.get()) {
    index = index == INT32_MAX ? 0 : index + 1;
    refresh();
  }
  // The click is passed on with the selector itself as sender, not the arrow button that was
  // tapped.
  ControlPanel::on_click(this, info);
}

// With no items, the index resets to 0 and the text is cleared; otherwise the index is folded
// first: with 3 items, index -1 becomes 2 and items[2] is shown.
void CyclicCombo::refresh() {
  if (items.empty()) {
    index = 0;
    text_->set_text(L"");
    return;
  }
  index = fold_index(index, static_cast<int>(items.size()));
  text_->set_text(items[static_cast<std::size_t>(index)]);
}

// --- Playback and recording panels -----------------------------------------------

PanelMedia::PanelMedia(skinner::Container& container, const std::wstring& name, bool recording)
    : ControlPanel(container, name) {
  display_ = std::make_unique<PanelDisplay>(get_inner(), L"panelDisplay");
  levels_ = std::make_unique<PanelLevels>(get_inner(), L"panelLevels", recording);
  // Recording panels get the boost selector and playback panels the position bar; the other
  // pointer stays null.
  if (recording) {
    boost_ = std::make_unique<CyclicCombo>(get_inner(), L"panelBoost");
  } else {
    position_ = std::make_unique<PanelPosition>(get_inner(), L"panelPosition");
  }
}

PanelMedia::~PanelMedia() {
  boost_.reset();
  position_.reset();
  levels_.reset();
  display_.reset();
}

bool PanelMedia::on_key_down(skinner::KeyCode key) {
  // When the base ControlPanel handles the key, false is returned and Enter is not checked;
  // otherwise Enter raises the Pause command.
  if (ControlPanel::on_key_down(key)) return false;
  if (key == skinner::KeyCode::Enter) {
    on_command(this, L"Pause");
    return true;
  }
  return false;
}

}  // namespace vocamo
