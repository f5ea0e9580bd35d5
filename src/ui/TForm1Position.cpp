// The position display, seeking with the track bar and winding with the two wind buttons.
#include "media/device/EMCIDeviceError.h"
#include "media/device/TMediaPlayer.h"
#include "ui/TApplication.h"
#include "ui/TForm1.h"

#include <QMouseEvent>
#include <algorithm>
#include <climits>

namespace {

constexpr int windForward = 1;
constexpr int windBack = 2;
constexpr int windStepStart = 1000;
constexpr int windStepRise = 1000;

} // namespace

void TForm1::Timer2Timer() {
    const std::int64_t position = MediaPlayer->Position();
    txtLabelPos->setText(FormatPlayTime(position));
    Track->SetPosition(static_cast<int>(std::clamp<std::int64_t>(position, INT_MIN, INT_MAX)));
}

void TForm1::TrackChange() {
    txtLabelPos->setText(FormatPlayTime(Track->Position()));
}

void TForm1::TrackMouseDown(Qt::MouseButton, Qt::KeyboardModifiers, int, int) {
    // The refresh would pull the thumb away from the pointer while the button is held.
    Timer2->SetEnabled(false);
}

void TForm1::TrackMouseUp(Qt::MouseButton, Qt::KeyboardModifiers, int, int) {
    MediaPlayer->SetPosition(Track->Position());
    if (!btnBarPlay->isEnabled())
        MediaPlayer->Play();
    Timer2->SetEnabled(true);
}

void TForm1::windPress(int direction) {
    Timer2->SetEnabled(true);
    if (MediaPlayer->Mode() == mpPlaying)
        MediaPlayer->Stop();
    WindStep = windStepStart;
    WindDirection = direction;
    Timer3->SetEnabled(true);
    Timer1->SetEnabled(true);
}

void TForm1::windRelease() {
    if (MediaPlayer->Mode() == mpStopped && !btnBarPlay->isEnabled())
        MediaPlayer->Play();
    Timer3->SetEnabled(false);
    Timer1->SetEnabled(false);
}

void TForm1::btnBarForMouseDown() {
    windPress(windForward);
}
void TForm1::btnBarForMouseUp() {
    windRelease();
}
void TForm1::btnBarBackMouseDown() {
    windPress(windBack);
}
void TForm1::btnBarBackMouseUp() {
    windRelease();
}

void TForm1::Timer3Timer() {
    try {
        // Each step starts from where the device stands, not from the previous target; the
        // device moves a target outside the medium to its nearer end.
        const std::int64_t position = MediaPlayer->Position();
        const std::int64_t step = WindStep;
        MediaPlayer->SetPosition(WindDirection == windForward ? position + step : position - step);
    } catch (const EMCIDeviceError&) {
        // With no device open every step would fail: report the first and stop winding.
        Timer3->SetEnabled(false);
        Timer1->SetEnabled(false);
        throw;
    }
}

void TForm1::Timer1Timer() {
    WindStep += windStepRise;
}

bool TForm1::windButtonEvent(QObject* watched, QEvent* event) {
    const bool forward = watched == btnBarFor;
    if (event->type() == QEvent::MouseButtonPress) {
        quavero::ui::guarded([&] { forward ? btnBarForMouseDown() : btnBarBackMouseDown(); })();
    } else if (event->type() == QEvent::MouseButtonRelease) {
        quavero::ui::guarded([&] { forward ? btnBarForMouseUp() : btnBarBackMouseUp(); })();
    }
    return false; // the button still draws itself pressed and released
}
