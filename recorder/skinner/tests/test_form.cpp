/*
 * Tests the skinner form framework against the platform's window system: the key code mapping,
 * window subclass hooks, the work area, and forms' timers, placing, input, closing, nesting, input
 * panel and soft keys. Most tests go through the FormTest fixture, which opens a RecordingForm
 * named "Main" on a compiled skin for a chosen device and records clicks and commands as strings
 * in its events. Work inside a running form loop is queued with skintest::Later and runs once that
 * loop dispatches it, so each check sees the state the loop is in at that moment. Controls are
 * built against the fixture's form and must be released before it, which Close does.
 */
#include <gtest/gtest.h>

#include "form_fixture.h"
#include "skinner/control_button.h"
#include "skinner/control_button_impl.h"
#include "skinner/control_edit.h"
#include "skinner/control_menu_main.h"
#include "skinner/menu_manager_impl.h"

namespace {

using skinner::ControlButton;
using skinner::Form;
using skinner::KeyCode;
using skinner::Point;
using skintest::DeviceSetup;
using skintest::RecordingForm;

// Each row pairs a virtual key with the expected code. Codes with no mapping, such as 0x2F just
// below Digit0 or 0x3A just above Digit9, must give KeyCode::None.
TEST(KeyCodes, VirtualKeysMapToTheFrameworksCodes) {
  const struct {
    std::uint32_t vk;
    KeyCode code;
  } table[] = {{0x08, KeyCode::Backspace}, {0x09, KeyCode::Tab},      {0x0D, KeyCode::Enter},  {0x10, KeyCode::Shift},
               {0x11, KeyCode::Ctrl},      {0x12, KeyCode::Alt},      {0x1B, KeyCode::Esc},    {0x20, KeyCode::Space},
               {0x21, KeyCode::PageUp},    {0x22, KeyCode::PageDown}, {0x23, KeyCode::End},    {0x24, KeyCode::Home},
               {0x25, KeyCode::Left},      {0x26, KeyCode::Up},       {0x27, KeyCode::Right},  {0x28, KeyCode::Down},
               {0x2D, KeyCode::Insert},    {0x2E, KeyCode::Delete},   {0x30, KeyCode::Digit0}, {0x39, KeyCode::Digit9},
               {0x41, KeyCode::A},         {0x5A, KeyCode::Z},        {0x5D, KeyCode::Apps},   {0x2F, KeyCode::None},
               {0x3A, KeyCode::None},      {0x70, KeyCode::None},     {0xFFFF, KeyCode::None}};
  // The virtual key is streamed into a failure message so the failing row can be found.
  for (const auto& row : table) EXPECT_EQ(skinner::key_code_from_virtual_key(row.vk), row.code) << row.vk;
}

// Hooks that write what they see and may swallow it.
struct Hook : skinner::ControlSubclass {
  // seen is held by reference, so the vector must outlive every hook that writes to it.
  Hook(std::vector<std::string>& seen, std::string name, bool swallow, LRESULT result)
      : seen_(seen), name_(std::move(name)), swallow_(swallow), result_(result) {}
  // Only the test's private message is recorded and may be swallowed; every other message passes
  // on with result_ as the hook's answer.
  LRESULT window_proc(UINT message, WPARAM, LPARAM, bool& pass_on) override {
    if (message == WM_USER + 7) {
      seen_.push_back(name_);
      if (swallow_) pass_on = false;
    }
    return result_;
  }
  std::vector<std::string>& seen_;
  std::string name_;
  bool swallow_;
  LRESULT result_;
};

// Stands in as the window's own procedure: its answer 99 shows that the message got past every
// hook.
LRESULT CALLBACK PlainProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_USER + 7) return 99;
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

TEST(ControlSubclass, HooksSeeMessagesLastFirstAndTheEarliestSwallowerWins) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = PlainProc;
  wc.lpszClassName = L"HookedPlain";
  RegisterClassW(&wc);
  HWND window = CreateWindowExW(0, L"HookedPlain", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  std::vector<std::string> seen;
  {
    // Hooks subclassed later sit in front: second sees the message before first.
    Hook first(seen, "first", false, 1), second(seen, "second", false, 2);
    first.subclass(window);
    second.subclass(window);
    // Nobody swallows: the window's own procedure answers.
    EXPECT_EQ(SendMessageW(window, WM_USER + 7, 0, 0), 99);
    EXPECT_EQ(seen, (std::vector<std::string>{"second", "first"}));
    // Both new hooks swallow. All four hooks still record the message, but the window's own
    // procedure is not reached and the answer is third's, the earliest-subclassed swallower.
    Hook third(seen, "third", true, 3), fourth(seen, "fourth", true, 4);
    third.subclass(window);
    fourth.subclass(window);
    seen.clear();
    EXPECT_EQ(SendMessageW(window, WM_USER + 7, 0, 0), 3);  // both swallow: the earlier one's answer
    EXPECT_EQ(seen, (std::vector<std::string>{"fourth", "third", "second", "first"}));
    // The hooks are counted per window, so the count can be checked after the hooks are gone.
    EXPECT_EQ(skinner::ControlSubclass::hook_count(window), 4u);
  }
  // Every hook gone: the window's own procedure is back.
  EXPECT_EQ(skinner::ControlSubclass::hook_count(window), 0u);
  // With the last hook gone, the window procedure is restored to the class procedure.
  EXPECT_EQ(GetWindowLongPtrW(window, GWL_WNDPROC), reinterpret_cast<LONG_PTR>(&PlainProc));
  Hook last(seen, "last", true, 5);
  last.subclass(window);
  // Destroying the window detaches the hook even though last is still alive, so its destructor
  // finds no window to unhook.
  DestroyWindow(window);  // drops its hooks
  EXPECT_EQ(skinner::ControlSubclass::hook_count(window), 0u);
  EXPECT_EQ(last.get_hooked_window(), nullptr);
  UnregisterClassW(L"HookedPlain", nullptr);
}

// Worked numbers: a 240 by 320 Pocket PC at 96 dpi has 26-pixel bars, so the area starts at y 26
// and is 320 - 26 - 26 = 268 high; at 192 dpi, 640 - 52 - 52 = 536.
TEST(WorkArea, FollowsThePlatformAndTheShellsBars) {
  // On a Pocket PC the work area lies between the shell's bars, which are
  // as high as the screen's density makes them (26 pixels at 96 dots per
  // inch, 52 at 192), whatever the screen's width.
  const struct {
    // Besides the platform and screen size, some rows give two further fields; 192 in the last
    // field is the screen density.
    DeviceSetup device;
    Point position;
    Point size;
  } table[] = {
      {{"PocketPC", 240, 320}, {0, 26}, {240, 268}},         {{"PocketPC", 480, 640, 5, 192}, {0, 52}, {480, 536}},
      {{"PocketPC", 640, 480, 5, 192}, {0, 52}, {640, 376}}, {{"PocketPC", 480, 640}, {0, 26}, {480, 588}},
      {{"PocketPC", 640, 480}, {0, 26}, {640, 428}},         {{"SmartPhone", 176, 220}, {0, 20}, {176, 180}},
      {{"Smartphone", 240, 320}, {0, 27}, {240, 266}},       {{"Smartphone", 200, 300}, {0, 0}, {200, 300}},
  };
  // Held for the whole test so that the device settings switched by UseDevice in each row go back
  // through ReloadDevice.
  const ce::test::KeptDeviceSettings kept{&skintest::ReloadDevice};
  for (const auto& row : table) {
    skintest::UseDevice(row.device);
    Point position, size;
    // Each row switches the device before asking, so each result follows only from that row's
    // setup.
    skinner::get_workarea(position, size, true);
    EXPECT_EQ(position, row.position) << row.device.platform << " " << row.device.width;
    EXPECT_EQ(size, row.size) << row.device.platform << " " << row.device.width;
  }
}

// Gives each test a fresh "Main" form on the default device and tears down its controls before the
// form.
class FormTest : public ::testing::Test {
 protected:
  void SetUp() override { Open(DeviceSetup{}); }
  void TearDown() override { Close(); }
  void Open(const DeviceSetup& device) {
    skintest::UseDevice(device);
    // handle holds the compiled skin that the form reads its properties from through a pointer, so
    // it must stay alive while the form exists.
    handle.reset(skintest::CompileSkin(skintest::kSkin, {device.width, device.height}));
    form = std::make_unique<RecordingForm>(nullptr, &handle, L"Main");
  }
  // The controls reference the form, so they are released first and the form last. The queue is
  // then pumped through the placeholder so that messages left by the destroyed form are dispatched
  // before the next test.
  void Close() {
    edit.reset();
    extra.clear();
    menu.reset();
    form.reset();
    skintest::Pump(*placeholder());
  }
  // A form that outlives the others, only to pump the queue with.
  Form* placeholder() {
    // The placeholder form and its properties are built on first use and never deleted, so they
    // outlive every fixture instance.
    static skinner::Properties p;
    static Form* f = nullptr;
    if (f == nullptr) {
      p.reset(skintest::CompileSkin(skintest::kSkin, {240, 320}));
      f = new Form(nullptr, &p, L"Message");
    }
    return f;
  }
  // Loading the properties lays the form out from the skin. The pump then dispatches the
  // activation and painting that follow, so the tests start from a settled window.
  void Load() {
    form->load_properties();
    form->set_active(true);
    skintest::Pump(*form);
  }
  // Assumes the skin has a control of that name that is a ControlButton; the cast is not checked.
  ControlButton& button(const wchar_t* name) { return *static_cast<ControlButton*>(form->find_control(name)); }

  // Declared first, so it is destroyed last, after the form and the skin it was built from.
  const ce::test::KeptDeviceSettings kept_device{&skintest::ReloadDevice};
  skinner::Properties handle;
  std::unique_ptr<RecordingForm> form;
  std::unique_ptr<skinner::ControlEdit> edit;
  std::unique_ptr<skinner::ControlMenuMain> menu;
  std::vector<std::unique_ptr<skinner::Control>> extra;
};

TEST_F(FormTest, TimersComeFromOneCounterAndTickOnTheFormWindow) {
  // Ids come from a single increasing counter: 0 is never handed out, and a second call gives the
  // next number.
  const std::uint32_t first = form->set_timer(0.5);
  const std::uint32_t second = form->set_timer(1.0);
  EXPECT_GE(first, 1u);
  EXPECT_EQ(second, first + 1);
  RecordingForm other(nullptr, &handle, L"Message");
  EXPECT_EQ(other.set_timer(0.25), second + 1);  // shared by all forms, never reused
  form->kill_timer(first);
  form->kill_timer(second);
  other.kill_timer(second + 1);
  // An id of 0 must be accepted and do nothing.
  form->kill_timer(0);  // ignored
}

TEST_F(FormTest, StartPositionZeroPutsTheFormAtTheOriginWithItsDesignSize) {
  Load();
  EXPECT_EQ(form->get_window_position(), (Point{0, 0}));
  // Start position mode 0 keeps the skin's design size: the form is 266 high, not the whole
  // screen.
  EXPECT_EQ(form->get_window_size(), (Point{240, 266}));
  // Mode 1 centres on the work area.
  RecordingForm message(form.get(), &handle, L"Message");
  message.load_properties();
  // Centring fits a work area 240 wide and 268 high starting at y 26: x = (240 - 200) / 2 = 20 and
  // y = 26 + (268 - 100) / 2 = 26 + 84.
  EXPECT_EQ(message.get_window_position(), (Point{20, 26 + 84}));
  EXPECT_EQ(message.get_window_size(), (Point{200, 100}));
}

TEST_F(FormTest, ATapClicksAButtonAndALostCaptureEndsThePressWithoutAClick) {
  Load();
  // 20,20 lies on btnOk in the test skin, so a tap there records one click.
  skintest::Tap(*form, 20, 20);
  EXPECT_EQ(form->events, (std::vector<std::wstring>{L"click:btnOk"}));
  form->events.clear();
  // Only the press is posted, so the button is left pressed with the mouse captured by the form
  // window.
  PostMessageW(form->get_window(), WM_LBUTTONDOWN, MK_LBUTTON, skintest::PointParam(20, 20));
  skintest::Pump(*form);
  EXPECT_TRUE(button(L"btnOk").is_pressed());
  EXPECT_EQ(GetCapture(), form->get_window());
  // Losing the capture releases the button and clears the form's capture control, so the later
  // button-up finds nothing to click.
  SendMessageW(form->get_window(), WM_CAPTURECHANGED, 0, 0);
  EXPECT_FALSE(button(L"btnOk").is_pressed());
  EXPECT_EQ(form->get_capture(), nullptr);
  PostMessageW(form->get_window(), WM_LBUTTONUP, 0, skintest::PointParam(20, 20));
  skintest::Pump(*form);
  EXPECT_TRUE(form->events.empty());
}

TEST_F(FormTest, PocketPcKeysBecomeTextFirstAndKeyCodesWhenTheTextIsNotTaken) {
  edit = std::make_unique<skinner::ControlEdit>(*form, L"edit");
  Load();
  edit->set_focus();
  edit->set_selection(0, 0);
  // The key first reaches the edit as text, lowercase without Shift, and is inserted at the caret
  // at 0 in front of the skin's text.
  skintest::Key(*form, 'A');
  EXPECT_EQ(edit->get_text(), L"ahello world");
  // Enter on the focused button: a key code only, and a click at its release.
  button(L"btnOk").set_focus();
  form->events.clear();
  // Enter is not taken as text by a button, so it arrives as a key code and clicks btnOk when the
  // key is released.
  skintest::Key(*form, VK_RETURN);
  EXPECT_EQ(form->events, (std::vector<std::wstring>{L"click:btnOk"}));
  // The down arrow is no text: the focus moves on.
  skintest::Key(*form, VK_DOWN);
  EXPECT_NE(form->get_focused(), &button(L"btnOk"));
}

TEST_F(FormTest, ARefusedCloseChangesNothingAndAnAcceptedOneEndsTheLoop) {
  Load();
  skintest::Later later(form->get_window());
  form->closable = false;
  // Runs inside the form's loop: the refused close must leave the window shown and the loop
  // running, and only the second close ends it.
  later.post([&] {
    form->close();
    EXPECT_TRUE(IsWindowVisible(form->get_window()));
    form->closable = true;
    form->close();
  });
  form->run();  // returns only through the second close
  EXPECT_FALSE(IsWindowVisible(form->get_window()));
  EXPECT_FALSE(form->is_running());
}

// Each case closes the form from inside its own loop and then runs a loop of its own before
// control returns to the form's loop.
TEST_F(FormTest, AnAcceptedCloseEndsTheLoopWhicheverLoopDispatchesItsEnd) {
  // The close is accepted while a loop nested in the form's runs and takes
  // the form's messages itself: the form's loop still ends once that loop
  // is over, and never waits on with its window hidden.
  struct Case {
    const char* name;
    std::function<void(HWND)> nested_loop;
  };
  const Case cases[] = {
      {"a loop dispatching all that is queued",
       [](HWND) {
         // Dispatches the form's remaining messages, including whatever the accepted close left
         // queued for the form's loop.
         MSG message{};
         while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
       }},
      {"a popup menu's loop, left with Escape",
       [](HWND window) {
         HMENU menu = CreatePopupMenu();
         AppendMenuW(menu, MF_STRING, 1, L"Entry");
         // Escape is queued before the menu opens, so the menu loop reads it and closes without a
         // choice; with TPM_RETURNCMD that returns 0.
         PostMessageW(window, WM_KEYDOWN, VK_ESCAPE, 0);
         PostMessageW(window, WM_KEYUP, VK_ESCAPE, 0);
         EXPECT_EQ(TrackPopupMenuEx(menu, TPM_RETURNCMD, 0, 0, window, nullptr), 0);
         DestroyMenu(menu);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Load();
    skintest::Later later(form->get_window());
    bool ran_on = false;
    later.post([&] {
      form->close();
      // An accepted close hides the window at once, before any loop has ended.
      EXPECT_FALSE(IsWindowVisible(form->get_window()));
      c.nested_loop(form->get_window());
      // Reached only by a loop that missed its end: this close ends it.
      later.post([&] {
        ran_on = true;
        form->close();
      });
    });
    form->run();
    EXPECT_FALSE(ran_on);
    EXPECT_FALSE(form->is_running());
    // Drains what is still queued before the next case, and the window is shown again because the
    // accepted close hid it.
    skintest::Pump(*placeholder());
    ShowWindow(form->get_window(), SW_SHOW);
  }
}

TEST_F(FormTest, ANestedFormDisablesTheOthersAndTheOuterOneComesBackCurrent) {
  skintest::Later later(form->get_window());
  // The message form is owned by the outer form and is created before either loop runs.
  RecordingForm message(form.get(), &handle, L"Message");
  skintest::Later inner(message.get_window());
  bool checked = false;
  later.post([&] {
    EXPECT_EQ(Form::current(), form.get());
    // After the pump the outer form has painted, so no region is pending; the later check must
    // come from the nested form alone.
    skintest::Pump(*form);  // painted: nothing pending
    EXPECT_EQ(form->get_impl().get_pending_size(), (Point{0, 0}));
    // Queued on the message form's window, so it runs inside message.run, while that form is
    // current.
    inner.post([&] {
      EXPECT_EQ(Form::current(), &message);
      EXPECT_FALSE(IsWindowEnabled(form->get_window()));
      EXPECT_TRUE(IsWindowEnabled(message.get_window()));
      checked = true;
      message.close();
    });
    // Runs a loop nested inside the outer form's loop; while it runs, the owner stays disabled.
    message.run();
    EXPECT_EQ(Form::current(), form.get());
    EXPECT_TRUE(IsWindowEnabled(form->get_window()));
    // What the nested form covered is painted again: all of the owner.
    EXPECT_EQ(form->get_impl().get_pending_position(), (Point{0, 0}));
    EXPECT_EQ(form->get_impl().get_pending_size(), form->get_window_size());
    form->close();
  });
  form->run();
  EXPECT_TRUE(checked);
  // With both loops over, no form is current.
  EXPECT_EQ(Form::current(), nullptr);
}

TEST_F(FormTest, APictureFailureIsShownOnceByTheTopFormAndClosesTheChain) {
  skintest::Later later(form->get_window());
  RecordingForm message(form.get(), &handle, L"Message");
  skintest::Later inner(message.get_window());
  skinner::Picture missing;
  // The picture load must succeed, so that on_picture_failed_to_load can be sent a picture whose
  // name the report will show.
  ASSERT_TRUE(missing.load(L"0 0 1 1 2 2 3 3 s nothing", L"\\none.zip", 1.0));
  later.post([&] {
    // The failure is reported from inside the nested loop, and the report ends both loops.
    inner.post([&] { message.on_picture_failed_to_load(missing); });
    message.run();
  });
  ::testing::internal::CaptureStderr();
  form->run();  // both loops end through the report
  const std::string shown = ::testing::internal::GetCapturedStderr();
  // find equal to rfind rules out a second copy of the report; the two checks after it prove the
  // report was written.
  EXPECT_EQ(shown.find("Out of memory"), shown.rfind("Out of memory")) << shown;
  EXPECT_NE(shown.find("name=nothing"), std::string::npos) << shown;
  EXPECT_NE(shown.find("scale=1.000000"), std::string::npos) << shown;
  EXPECT_FALSE(message.is_running());
  EXPECT_FALSE(IsWindowVisible(form->get_window()));
}

TEST_F(FormTest, AFocusedEditAsksForTheInputPanelAndLetsItGo) {
  edit = std::make_unique<skinner::ControlEdit>(*form, L"edit");
  Load();
  // Asks the shell whether the input panel is up.
  auto sip_on = [] {
    SIPINFO info{};
    info.cbSize = sizeof(info);
    return SHSipInfo(SPI_GETSIPINFO, 0, &info, 0) && (info.fdwFlags & SIPF_ON) != 0;
  };
  edit->set_focus();
  skintest::Pump(*form);
  EXPECT_TRUE(sip_on());
  button(L"btnOk").set_focus();
  skintest::Pump(*form);
  EXPECT_FALSE(sip_on());
}

TEST_F(FormTest, TheInputPanelLeavesTheFocusedControlInView) {
  edit = std::make_unique<skinner::ControlEdit>(*form, L"edit");
  Load();
  // An edit near the bottom of a form that keeps its size and place.
  button(L"btnOk").set_focus();
  skintest::Pump(*form);
  // Moves the edit near the bottom of the skin, and apply_start_position places the form again so
  // that `at` is its resting position.
  edit->set_skin_rect({10, 230}, {100, 20});
  form->apply_start_position();
  const Point at = form->get_window_position();
  edit->set_focus();
  skintest::Pump(*form);
  SIPINFO sip{};
  sip.cbSize = sizeof(sip);
  ASSERT_TRUE(SHSipInfo(SPI_GETSIPINFO, 0, &sip, 0));
  ASSERT_NE(sip.fdwFlags & SIPF_ON, 0u);
  // Lifted just enough: the edit's bottom on the panel's top edge.
  const Point lifted = form->get_window_position();
  // Lifted only as far as needed: lifted.y plus the edit's bottom, 230 + 20 in skin terms, lands
  // exactly on the panel's top edge.
  EXPECT_EQ(lifted.y + edit->get_rect().y + edit->get_rect().height, sip.rcVisibleDesktop.bottom);
  // The form must have moved up, not stayed where it was.
  EXPECT_LT(lifted.y, at.y);
  // The panel down again, the form is back where it was.
  button(L"btnOk").set_focus();
  skintest::Pump(*form);
  EXPECT_EQ(form->get_window_position(), at);
}

TEST_F(FormTest, AScreenChangeSendsTheResolutionCommandBeforeThePlacing) {
  Load();
  // Both the standard work-area change and the framework's own setting-change message must each
  // produce one resolution command, one event per message.
  SendMessageW(form->get_window(), WM_SETTINGCHANGE, SPI_SETWORKAREA, 0);
  SendMessageW(form->get_window(), skinner::kMessageSettingChange, 0x3002, 0);
  EXPECT_EQ(form->events,
            (std::vector<std::wstring>{L"command:-:#ScreenResolution#", L"command:-:#ScreenResolution#"}));
}

TEST_F(FormTest, PocketPcButtonVariantsShowTheTitleAndTheShellsButtons) {
  Load();
  // The caption is the window title and is drawn where the skin puts it,
  // but never takes the focus.
  extra.push_back(std::make_unique<ControlButton>(*form, L"caption"));
  extra.push_back(std::make_unique<ControlButton>(*form, L"sys"));
  extra.push_back(std::make_unique<ControlButton>(*form, L"ok"));
  form->load_properties();
  auto& title = static_cast<ControlButton&>(*extra[0]);
  wchar_t text[32] = {};
  GetWindowTextW(form->get_window(), text, 32);
  EXPECT_STREQ(text, L"Sample");
  // The caption button draws itself, yet does not take the focus.
  EXPECT_TRUE(title.get_impl()->draws_itself());
  EXPECT_FALSE(title.get_want_focus());
  // Setting the caption's text changes the window title too.
  title.set_text(L"Other");
  GetWindowTextW(form->get_window(), text, 32);
  EXPECT_STREQ(text, L"Other");
  // The system menu button still has an object serving it.
  auto& sys = static_cast<ControlButton&>(*extra[1]);
  ASSERT_NE(sys.get_impl(), nullptr);
  EXPECT_FALSE(sys.get_impl()->draws_itself());
  // The sys button has an impl that draws nothing and answers no hit, even at its own position.
  EXPECT_FALSE(sys.hit_test(sys.get_position()));
  // OK on a version 5 shell: the title bar's OK button, pressing it clicks.
  EXPECT_TRUE(ce::testing::DoneButtonShown(form->get_window()));
  form->events.clear();
  EXPECT_TRUE(ce::testing::PressDoneButton(form->get_window()));
  skintest::Pump(*form);
  EXPECT_EQ(form->events, (std::vector<std::wstring>{L"click:ok"}));
  // Destroying the ok button takes the title bar's OK button away.
  extra.pop_back();
  EXPECT_FALSE(ce::testing::DoneButtonShown(form->get_window()));
}

// The soft keys' captions on the form's bar.
std::vector<std::wstring> SoftKeys(Form& form) {
  // Returns the visible soft key captions in bar order; ids of 0 are skipped, and the list is
  // empty when the bar has no buttons to read.
  std::vector<std::wstring> captions;
  // Any message to the form window brings its bar up to date.
  SendMessageW(form.get_window(), WM_NULL, 0, 0);
  HWND bar = form.get_impl().get_menu_manager().get_bar();
  auto buttons = ce::testing::MenuBarButtons(bar);
  if (!buttons) return captions;
  for (const auto& b : *buttons)
    if (!b.hidden && b.id != 0) captions.push_back(b.caption);
  return captions;
}

TEST_F(FormTest, SmartphoneSoftKeysActDirectlyOrThroughAPopup) {
  Close();
  Open({"Smartphone", 240, 320});
  menu = std::make_unique<skinner::ControlMenuMain>(*form, L"menu");
  extra.push_back(std::make_unique<ControlButton>(*form, L"ok"));
  extra.push_back(std::make_unique<ControlButton>(*form, L"cancel"));
  extra.push_back(std::make_unique<skinner::MenuMainButton>(*form, L"cmdFirst", L"&First", L"", 1));
  extra.push_back(std::make_unique<skinner::MenuMainSubMenu>(*form, L"cmdMore", L"More", L"#smartphone_tab#", 2));
  // Called while a popup is being filled: it adds one extra entry so the test can check that the
  // hook can extend popups.
  form->on_popup_hook = [&](skinner::Control*) {
    auto* popup = form->get_menu_manager().get_popup_being_filled();
    ASSERT_NE(popup, nullptr);
    skinner::MenuItem extra_entry(L"cmdExtra", L"Extra");
    popup->items.add(extra_entry);
  };
  Load();
  // A single OK item gives the left key "Done"; the right key takes the submenu's caption.
  EXPECT_EQ(SoftKeys(*form), (std::vector<std::wstring>{L"Done", L"More"}));
  // One item on the left key: pressed, it acts at once.
  form->events.clear();
  SendMessageW(form->get_window(), WM_COMMAND, skinner::MenuManagerImplSmartphone::kLeftSoftKey, 0);
  EXPECT_EQ(form->events, (std::vector<std::wstring>{L"click:ok"}));
  // The right key's popup: plain items, then the menu role, then the tab
  // items between separators; '&' stays in popups.
  form->events.clear();
  // Set before the popup opens, since its entries take their check and grey states from the
  // controls at that moment.
  static_cast<skinner::MenuMainButton&>(*extra[2]).set_checked(true);
  button(L"btnOk").set_enabled(false);
  skintest::Later later(form->get_window());
  std::vector<ce::testing::MenuEntry> shown;
  // SendMessageW below blocks in the popup's own loop, which dispatches this: it reads the open
  // entries and chooses Extra, ending the popup.
  later.post([&] {
    shown = ce::testing::OpenMenuEntries();
    ce::testing::ChooseMenuEntry(L"Extra");
  });
  SendMessageW(form->get_window(), WM_COMMAND, skinner::MenuManagerImplSmartphone::kRightSoftKey, 0);
  std::vector<std::wstring> captions;
  for (const auto& e : shown) captions.push_back(e.separator ? L"-" : e.caption);
  EXPECT_EQ(captions, (std::vector<std::wstring>{L"First", L"Go", L"Back", L"-", L"Extra", L"-"}));
  ASSERT_EQ(shown.size(), 6u);
  EXPECT_TRUE(shown[0].checked);  // checks and grey states follow the controls
  EXPECT_FALSE(shown[1].enabled);
  EXPECT_TRUE(shown[2].enabled);
  // The chosen entry is reported as a command of the submenu, cmdMore, with the entry's id
  // cmdExtra.
  EXPECT_EQ(form->events, (std::vector<std::wstring>{L"command:cmdMore:cmdExtra"}));
  // A second OK item turns the left key into a popup named "Action".
  extra.push_back(std::make_unique<skinner::MenuMainButton>(*form, L"cmdSecondOk", L"Second", L"#smartphone_ok#", 3));
  skintest::Pump(*form);
  EXPECT_EQ(SoftKeys(*form), (std::vector<std::wstring>{L"Action", L"More"}));
  // A hidden cancel button leaves the right key; shown again it is back.
  static_cast<ControlButton&>(*extra[1]).set_visible(false);
  // The soft keys are built straight into a throwaway item to inspect the right key's entries
  // without opening the popup.
  skinner::MenuItem right(L"#FakeId#", L"");
  form->get_menu_manager().build_soft_keys(right);
  for (const auto& e : right.items) EXPECT_NE(e.caption, L"Back");
  static_cast<ControlButton&>(*extra[1]).set_visible(true);
  skinner::MenuItem again(L"#FakeId#", L"");
  form->get_menu_manager().build_soft_keys(again);
  // With cancel shown again, "Back" is the third entry, after First and Go.
  EXPECT_EQ(again.items[2].caption, L"Back");
}

TEST_F(FormTest, SmartphoneBackReachesTheFormAsEscape) {
  Close();
  Open({"Smartphone", 240, 320});
  menu = std::make_unique<skinner::ControlMenuMain>(*form, L"menu");
  Load();
  {
    // A form with nothing for the soft keys: they show nothing and are grey.
    RecordingForm bare(nullptr, &handle, L"Bare");
    // The bare form has only a main menu, so its two soft keys get empty captions and are
    // disabled.
    skinner::ControlMenuMain bare_menu(bare, L"menu");
    bare.load_properties();
    skintest::Pump(bare);
    EXPECT_EQ(SoftKeys(bare), (std::vector<std::wstring>{L"", L""}));
    const auto keys = ce::testing::MenuBarButtons(bare.get_impl().get_menu_manager().get_bar());
    ASSERT_TRUE(keys.has_value());
    for (const auto& key : *keys) EXPECT_FALSE(key.enabled);
  }
  struct EscapeWatch : skinner::Control {
    using Control::Control;
    // Counts Esc only, and reports Esc as handled, since the incremented count is always above
    // zero.
    bool on_key_down(KeyCode key) override { return key == KeyCode::Esc && ++downs > 0; }
    bool on_key_up(KeyCode key) override { return key == KeyCode::Esc && ++ups > 0; }
    int downs = 0, ups = 0;
  };
  auto watch = std::make_unique<EscapeWatch>(*form, L"watch", skinner::NamingMode::NamedWithoutKind);
  watch->set_focus();
  // Between them, the two Escape hot keys must reach the focused control as exactly one down and
  // one up; Left gives neither.
  SendMessageW(form->get_window(), WM_HOTKEY, 0, MAKELPARAM(0, VK_ESCAPE));
  SendMessageW(form->get_window(), WM_HOTKEY, 0, MAKELPARAM(0x1000, VK_ESCAPE));
  SendMessageW(form->get_window(), WM_HOTKEY, 0, MAKELPARAM(0, VK_LEFT));  // other keys: nothing
  EXPECT_EQ(watch->downs, 1);
  EXPECT_EQ(watch->ups, 1);
}

TEST_F(FormTest, OldPocketPcShellsShowOneToolBarButtonPerItem) {
  Close();
  Open({"PocketPC", 240, 320, 4});
  menu = std::make_unique<skinner::ControlMenuMain>(*form, L"menu");
  extra.push_back(std::make_unique<skinner::MenuMainButton>(*form, L"cmdB", L"&Beta", L"", 2));
  extra.push_back(std::make_unique<skinner::MenuMainButton>(*form, L"cmdA", L"Alpha", L"", 1));
  // Measured before Load, which takes one toolbar id for the form's bar; Close must give it back.
  const std::size_t free_before = skinner::MenuManagerImplPocket::free_toolbar_ids(false);
  Load();
  EXPECT_EQ(skinner::MenuManagerImplPocket::free_toolbar_ids(false), free_before - 1);
  // The buttons are ordered by their last constructor argument, not by creation, and '&' is
  // dropped from the toolbar captions.
  EXPECT_EQ(SoftKeys(*form), (std::vector<std::wstring>{L"Alpha", L"Beta"}));  // by order, '&' gone
  form->events.clear();
  // Id 101 reaches cmdB, the second button by order.
  SendMessageW(form->get_window(), WM_COMMAND, 101, 0);
  EXPECT_EQ(form->events, (std::vector<std::wstring>{L"command:cmdB:cmdB"}));
  SendMessageW(form->get_window(), WM_COMMAND, 99, 0);    // below the bar's ids
  SendMessageW(form->get_window(), WM_COMMAND, 5000, 0);  // beyond them
  // Only the command from id 101 was recorded.
  EXPECT_EQ(form->events.size(), 1u);
  Close();
  EXPECT_EQ(skinner::MenuManagerImplPocket::free_toolbar_ids(false), free_before);  // given back
  // Reopened so that TearDown still has a form to close.
  Open({});
}

// A second main menu on one form must end the process with this message; the name given to the
// first menu does not prevent it.
TEST(FormDeath, ASecondMainMenuEndsTheProgram) {
  EXPECT_DEATH(
      {
        skinner::Properties handle;
        handle.reset(skintest::CompileSkin(skintest::kSkin, {240, 320}));
        RecordingForm form(nullptr, &handle, L"Main");
        skinner::ControlMenuMain first(form, L"menu");
        skinner::ControlMenuMain second(form, L"menu2", skinner::NamingMode::NamedWithoutKind);
      },
      "Menu main is already exists");
}

}  // namespace
