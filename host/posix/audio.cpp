// The real sound services: the wave device on SDL2 audio, the PC speaker on Linux's input
// device for it, and the PC's I/O ports, which a program cannot reach here.
#include "host/audio.h"

#include <SDL.h>
#include <fcntl.h>
#include <linux/input.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// Samples SDL hands to the hardware at a time: short enough for little added latency.
constexpr uint16_t kDeviceChunkSamples = 512;

// When set, the file to which closing a wave device appends the most sound it ever held queued,
// as "most_queued_ms=N later_ms=M" (M: from the first write after the first that found the queue
// empty, past the silence a stream is tried with at its start): the lag that sound builds up.
constexpr const char* kQueueReportVariable = "VINTRA_WAVE_QUEUE_REPORT";

constexpr const char* kPcSpeakerDevice = "/dev/input/by-path/platform-pcspkr-event-spkr";

// An open device and the bytes written to it so far: a packet is done once the device has
// taken every byte up to its end.
struct Stream {
  SDL_AudioDeviceID device;
  uint64_t written;
  uint32_t bytesPerSecond;
  uint32_t mostQueued;  // bytes, just after a write
  uint32_t mostQueuedLater;  // the same from the first write to an empty queue on
  bool drained;              // a write has found the queue empty
};
std::vector<Stream> streams;

Stream* FindStream(HostWave wave) {
  for (Stream& stream : streams)
    if (stream.device == wave) return &stream;
  return nullptr;
}

SDL_AudioFormat SampleFormat(uint32_t bitsPerSample) {
  if (bitsPerSample == 8) return AUDIO_U8;
  if (bitsPerSample == 16) return AUDIO_S16LSB;
  return 0;
}

uint32_t ToMs(uint32_t bytes, uint32_t bytesPerSecond) { return uint32_t(uint64_t(bytes) * 1000 / bytesPerSecond); }

void ReportMostQueued(const Stream& stream) {
  const char* path = std::getenv(kQueueReportVariable);
  if (!path || !*path) return;
  if (FILE* file = std::fopen(path, "a")) {
    std::fprintf(file, "most_queued_ms=%u later_ms=%u\n", ToMs(stream.mostQueued, stream.bytesPerSecond),
                 ToMs(stream.mostQueuedLater, stream.bytesPerSecond));
    std::fclose(file);
  }
}

uint64_t BytesTaken(const Stream& stream) { return stream.written - SDL_GetQueuedAudioSize(stream.device); }

constexpr int kSpeakerUnopened = -2;
int speakerFile = kSpeakerUnopened;

// The PC speaker's input device, opened on first use; -1 when it is missing or not writable.
int PcSpeaker() {
  if (speakerFile == kSpeakerUnopened) speakerFile = open(kPcSpeakerDevice, O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  return speakerFile;
}

}  // namespace

HostWave PosixWaveOpen(const HostWaveFormat& format) {
  SDL_AudioFormat sampleFormat = SampleFormat(format.bitsPerSample);
  if (sampleFormat == 0 || format.channels == 0 || format.channels > UINT8_MAX || format.samplesPerSecond == 0 ||
      format.samplesPerSecond > INT_MAX)
    return kNoWave;
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");  // SIGINT and SIGTERM must still end the program
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return kNoWave;
  SDL_AudioSpec wanted{};
  wanted.freq = int(format.samplesPerSecond);
  wanted.format = sampleFormat;
  wanted.channels = uint8_t(format.channels);
  wanted.samples = kDeviceChunkSamples;
  wanted.callback = nullptr;  // packets are queued; SDL converts to what the hardware takes
  SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &wanted, nullptr, 0);
  if (device == 0) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return kNoWave;
  }
  streams.push_back({device, 0, format.samplesPerSecond * format.channels * (format.bitsPerSample / 8), 0, 0, false});
  SDL_PauseAudioDevice(device, 0);
  return device;
}

void PosixWavePrepare(HostWave, HostWavePacket* packet) {
  packet->flags = (packet->flags | HOST_WAVE_PREPARED) & ~(HOST_WAVE_QUEUED | HOST_WAVE_DONE);
}

void PosixWaveWrite(HostWave wave, HostWavePacket* packet) {
  packet->flags = (packet->flags | HOST_WAVE_QUEUED) & ~HOST_WAVE_DONE;
  Stream* stream = FindStream(wave);
  if (!stream || SDL_QueueAudio(stream->device, packet->samples, packet->length) != 0) {
    packet->flags |= HOST_WAVE_DONE;
    return;
  }
  stream->written += packet->length;
  packet->position = stream->written;
  uint32_t queued = SDL_GetQueuedAudioSize(stream->device);
  if (queued > stream->mostQueued) stream->mostQueued = queued;
  if (stream->written > packet->length && queued <= packet->length) stream->drained = true;  // not the first
  if (stream->drained && queued > stream->mostQueuedLater) stream->mostQueuedLater = queued;
}

bool PosixWaveIsDone(HostWave wave, HostWavePacket* packet) {
  if (packet->flags & HOST_WAVE_DONE) return true;
  if (!(packet->flags & HOST_WAVE_QUEUED)) return false;
  const Stream* stream = FindStream(wave);
  if (stream && BytesTaken(*stream) < packet->position) return false;
  packet->flags |= HOST_WAVE_DONE;
  return true;
}

void PosixWaveUnprepare(HostWave, HostWavePacket* packet) { packet->flags &= ~HOST_WAVE_PREPARED; }

// With the queue empty every byte written counts as taken, so every packet is done.
void PosixWaveReset(HostWave wave) {
  if (FindStream(wave)) SDL_ClearQueuedAudio(wave);
}

void PosixWaveClose(HostWave wave) {
  for (auto stream = streams.begin(); stream != streams.end(); ++stream) {
    if (stream->device != wave) continue;
    ReportMostQueued(*stream);
    SDL_CloseAudioDevice(wave);
    streams.erase(stream);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return;
  }
}

void PosixBeep(uint32_t frequency) {
  int file = PcSpeaker();
  if (file < 0) return;
  input_event events[2]{};
  events[0].type = EV_SND;
  events[0].code = SND_TONE;
  events[0].value = int(frequency > INT_MAX ? INT_MAX : frequency);
  events[1].type = EV_SYN;
  events[1].code = SYN_REPORT;
  ssize_t n;
  do {
    n = write(file, events, sizeof events);
  } while (n < 0 && errno == EINTR);
  if (n < 0 && errno != EAGAIN) {  // the device went away: silent from now on
    close(file);
    speakerFile = -1;
  }
}

// Programs here cannot reach the PC's I/O ports: every access is refused, and the speaker falls
// back to the Beep service.
bool HostPortRead(uint16_t, uint8_t*) { return false; }

bool HostPortWrite(uint16_t, uint8_t) { return false; }
