// Synthesised sound effects, returned as complete WAV files (PCM 16-bit mono 22050 Hz).
#pragma once

#include <QByteArray>

namespace Sounds {

constexpr int sampleRate = 22050;
constexpr int waveHeaderSize = 44;

QByteArray pickUpClick();
QByteArray woodenKnock();

} // namespace Sounds
