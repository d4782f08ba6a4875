// The notes in a recording of the speaker's wave output through the host's mixer: float stereo
// frames at 48,000 Hz, as SDL's disk audio driver writes them (SDL_AUDIODRIVER=disk
// SDL_DISKAUDIOFILE=FILE), the speaker's 8-bit levels on both sides.
//
//   wave_notes FILE                 prints each note's pitch and length
//   wave_notes --compare FILE BASE  prints both and exits 1 unless they hold the same notes:
//                                   pitches within 0.5 %, lengths within 2 %
//   wave_notes --expect HZ,HZ,... FILE
//                                   prints them and exits 1 unless their pitches are the given
//                                   ones in order, each within 2 %; prints the longest gap
//
// Every toggle of the speaker changes the sample level, so a note is a row of levels held for
// half a period each; a level held longer than a pause (10 ms) ends it. Stretches of the
// silence level inside a note are where the device ran dry, waiting for the next packet: the
// levels on both sides of one join up again. A note's length is the machine's, without them
// (tone_ms); played_ms counts them in, and silent_ms is their sum.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr double kSampleRate = 48000.0;   // the mixer's
constexpr uint8_t kSilence = 0x80;        // what the device plays when it has nothing queued
constexpr uint32_t kPauseSamples = 480;   // 10 ms: longer than any half period of a note
constexpr double kPitchTolerance = 0.005;
constexpr double kLengthTolerance = 0.02;
constexpr double kExpectTolerance = 0.02;  // the expected pitches are those the machine plays

struct Run {
  uint8_t level;
  uint32_t samples;
};

struct Note {
  uint32_t start = 0;         // sample of its first toggle
  uint32_t halfPeriods = 0;
  uint32_t toneSamples = 0;   // in the half periods, without the device's silences
  uint32_t lengthSamples = 0; // first toggle to the last one's end, silences included
  uint32_t silentSamples = 0;
  uint32_t longestSilence = 0;
  std::vector<uint32_t> halves;  // each whole half period's samples, for a pitch that ignores glitches
};

// The left side's frames, as the speaker's levels they were.
bool ReadFile(const char* path, std::vector<uint8_t>& samples) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return false;
  std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  constexpr size_t kFrameBytes = 2 * sizeof(float);
  samples.clear();
  for (size_t at = 0; at + kFrameBytes <= bytes.size(); at += kFrameBytes) {
    float left;
    std::memcpy(&left, bytes.data() + at, sizeof left);
    samples.push_back(uint8_t(std::clamp(std::lround(left * 128 + 128), 0L, 255L)));
  }
  return true;
}

std::vector<Run> GetRuns(const std::vector<uint8_t>& samples) {
  std::vector<Run> runs;
  for (uint8_t level : samples) {
    if (!runs.empty() && runs.back().level == level)
      ++runs.back().samples;
    else
      runs.push_back({level, 1});
  }
  return runs;
}

std::vector<Note> GetNotes(const std::vector<Run>& runs) {
  std::vector<Note> notes;
  Note note;
  bool inNote = false;
  uint32_t position = 0;
  for (size_t i = 0; i < runs.size(); position += runs[i].samples, ++i) {
    const Run& run = runs[i];
    bool pause = run.samples > kPauseSamples;
    if (pause || i == 0) {  // the first run starts before the recording shows a toggle
      if (inNote && note.halfPeriods) notes.push_back(note);
      inNote = false;
      continue;
    }
    if (!inNote) {
      if (runs[i - 1].level == kSilence) continue;  // the device starting to play: no toggle yet
      note = Note{};
      note.start = position;
      inNote = true;
    }
    note.lengthSamples = position + run.samples - note.start;
    if (run.level == kSilence) {
      note.silentSamples += run.samples;
      if (run.samples > note.longestSilence) note.longestSilence = run.samples;
      continue;
    }
    bool joins = i >= 2 && runs[i - 1].level == kSilence && runs[i - 2].level == run.level &&
                 runs[i - 1].samples <= kPauseSamples && note.halfPeriods;
    note.toneSamples += run.samples;
    if (!joins) ++note.halfPeriods;
    bool split = joins || (i + 2 < runs.size() && runs[i + 1].level == kSilence);
    if (!split) note.halves.push_back(run.samples);
  }
  if (inNote && note.halfPeriods) notes.push_back(note);
  return notes;
}

double GetPitch(const Note& note) { return kSampleRate * note.halfPeriods / (2.0 * note.toneSamples); }

constexpr uint32_t kLeastHalfPeriods = 4;
constexpr double kTypicalShare = 0.25;  // a half period this far from the median is a glitch

// The pitch of a note's typical half periods: a late slice or a dry device that stretches or
// cuts one does not move it.
double GetTypicalPitch(const Note& note) {
  if (note.halves.empty()) return GetPitch(note);
  std::vector<uint32_t> sorted = note.halves;
  std::sort(sorted.begin(), sorted.end());
  double median = sorted[sorted.size() / 2];
  double sum = 0;
  uint32_t count = 0;
  for (uint32_t half : sorted) {
    if (half < median * (1 - kTypicalShare) || half > median * (1 + kTypicalShare)) continue;
    sum += half;
    ++count;
  }
  return kSampleRate * count / (2.0 * sum);
}

double ToMs(uint32_t samples) { return 1000.0 * samples / kSampleRate; }

bool LoadNotes(const char* path, std::vector<Note>& notes) {
  std::vector<uint8_t> samples;
  if (!ReadFile(path, samples)) {
    std::fprintf(stderr, "wave_notes: cannot read '%s'\n", path);
    return false;
  }
  notes = GetNotes(GetRuns(samples));
  return true;
}

void PrintNotes(const char* path, const std::vector<Note>& notes) {
  std::printf("%s: %zu notes\n", path, notes.size());
  std::printf("  note  start_s       Hz  half_periods  tone_ms  played_ms  silent_ms\n");
  uint32_t silent = 0;
  for (size_t i = 0; i < notes.size(); ++i) {
    const Note& n = notes[i];
    std::printf("  %4zu  %7.3f  %7.2f  %12u  %7.1f  %9.1f  %9.1f\n", i + 1, n.start / kSampleRate, GetPitch(n),
                n.halfPeriods, ToMs(n.toneSamples), ToMs(n.lengthSamples), ToMs(n.silentSamples));
    silent += n.silentSamples;
  }
  std::printf("  the device ran dry for %.1f ms within the notes\n", ToMs(silent));
}

double Deviation(double value, double base) { return base == 0 ? 0 : (value - base) / base; }

// Prints each note's deviation from the base recording's; true when all are within bounds.
bool CompareNotes(const std::vector<Note>& notes, const std::vector<Note>& base) {
  if (notes.size() != base.size()) {
    std::printf("different: %zu notes against %zu\n", notes.size(), base.size());
    return false;
  }
  bool same = true;
  std::printf("  note  pitch_%%  tone_%%  played_%%\n");
  for (size_t i = 0; i < notes.size(); ++i) {
    double pitch = Deviation(GetPitch(notes[i]), GetPitch(base[i]));
    double length = Deviation(notes[i].toneSamples, base[i].toneSamples);
    double played = Deviation(notes[i].lengthSamples, base[i].lengthSamples);
    bool fits = pitch <= kPitchTolerance && -pitch <= kPitchTolerance && length <= kLengthTolerance &&
                -length <= kLengthTolerance;
    std::printf("  %4zu  %+7.3f  %+6.3f  %+8.3f%s\n", i + 1, 100 * pitch, 100 * length, 100 * played,
                fits ? "" : "  <- differs");
    same = same && fits;
  }
  std::printf(same ? "same notes\n" : "different notes\n");
  return same;
}

bool ParseFrequencies(const char* text, std::vector<double>& frequencies) {
  char* end = nullptr;
  for (;;) {
    double frequency = std::strtod(text, &end);
    if (end == text || frequency <= 0) return false;
    frequencies.push_back(frequency);
    if (*end == 0) return true;
    if (*end != ',') return false;
    text = end + 1;
  }
}

// A note the device ran dry within for longer than a pause comes in pieces of the same pitch:
// they join into one, and the gap between them counts as the device's silence.
std::vector<Note> JoinPieces(const std::vector<Note>& notes, uint32_t* longestGap) {
  std::vector<Note> joined;
  *longestGap = 0;
  for (const Note& note : notes) {
    if (note.longestSilence > *longestGap) *longestGap = note.longestSilence;
    if (note.halfPeriods < kLeastHalfPeriods) continue;  // a scrap between two gaps: no pitch to tell
    if (!joined.empty()) {
      Note& last = joined.back();
      double pitch = Deviation(GetTypicalPitch(note), GetTypicalPitch(last));
      if (pitch <= kExpectTolerance && -pitch <= kExpectTolerance) {
        uint32_t gap = note.start - (last.start + last.lengthSamples);
        if (gap > *longestGap) *longestGap = gap;
        last.halfPeriods += note.halfPeriods;
        last.halves.insert(last.halves.end(), note.halves.begin(), note.halves.end());
        last.toneSamples += note.toneSamples;
        last.silentSamples += note.silentSamples + gap;
        last.lengthSamples = note.start + note.lengthSamples - last.start;
        continue;
      }
    }
    joined.push_back(note);
  }
  return joined;
}

// Prints each note against the expected pitch; true when all are there, in order.
bool ExpectNotes(const std::vector<Note>& notes, const std::vector<double>& frequencies) {
  uint32_t longestGap = 0;
  std::vector<Note> joined = JoinPieces(notes, &longestGap);
  std::printf("longest gap within a note: %.1f ms\n", ToMs(longestGap));
  bool same = joined.size() == frequencies.size();
  if (!same) std::printf("different: %zu notes against %zu expected\n", joined.size(), frequencies.size());
  std::printf("  note       Hz  expected_Hz  pitch_%%\n");
  for (size_t i = 0; i < joined.size() && i < frequencies.size(); ++i) {
    double pitch = Deviation(GetTypicalPitch(joined[i]), frequencies[i]);
    bool fits = pitch <= kExpectTolerance && -pitch <= kExpectTolerance;
    std::printf("  %4zu  %7.2f  %11.2f  %+7.3f%s\n", i + 1, GetTypicalPitch(joined[i]), frequencies[i], 100 * pitch,
                fits ? "" : "  <- differs");
    same = same && fits;
  }
  std::printf(same ? "the expected notes\n" : "not the expected notes\n");
  return same;
}

int Usage() {
  std::fprintf(stderr, "usage: wave_notes FILE | wave_notes --compare FILE BASE | wave_notes --expect HZ,HZ,... FILE\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && argv[1][0] != '-') {
    std::vector<Note> notes;
    if (!LoadNotes(argv[1], notes)) return 2;
    PrintNotes(argv[1], notes);
    return 0;
  }
  if (argc == 4 && std::strcmp(argv[1], "--expect") == 0) {
    std::vector<double> frequencies;
    if (!ParseFrequencies(argv[2], frequencies)) return Usage();
    std::vector<Note> notes;
    if (!LoadNotes(argv[3], notes)) return 2;
    PrintNotes(argv[3], notes);
    return ExpectNotes(notes, frequencies) ? 0 : 1;
  }
  if (argc != 4 || std::strcmp(argv[1], "--compare") != 0) return Usage();
  std::vector<Note> notes, base;
  if (!LoadNotes(argv[2], notes) || !LoadNotes(argv[3], base)) return 2;
  PrintNotes(argv[2], notes);
  PrintNotes(argv[3], base);
  return CompareNotes(notes, base) ? 0 : 1;
}
