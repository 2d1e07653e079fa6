// Music tracks decoded by libsndfile (Ogg Vorbis and WAV) from the game's files and streamed through a
// source of their own: a thread keeps four short buffers queued and posts the notice at the end.
#include <sndfile.h>

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "platform/openal/openal_internal.h"

namespace kov::platform::openal {
namespace {

// At 44100 Hz a buffer of 8192 frames lasts about 186 ms and four last about 743 ms, so a refill
// every 20 ms has ample room before the source runs dry.
constexpr size_t kFramesPerBuffer = 8192;
constexpr auto kRefillPeriod = std::chrono::milliseconds(20);

sf_count_t FileLength(void* user) {
    return static_cast<File*>(user)->Size();
}
// Seeks first, then reports the resulting absolute position, because libsndfile expects the new
// offset back, or -1 when the seek failed.
sf_count_t FileSeek(sf_count_t offset, int whence, void* user) {
    File* file = static_cast<File*>(user);
    const SeekOrigin origin = whence == SEEK_SET   ? SeekOrigin::Begin
                              : whence == SEEK_CUR ? SeekOrigin::Current
                                                   : SeekOrigin::End;
    if (!file->Seek(offset, origin)) return -1;
    return file->Tell();
}
sf_count_t FileRead(void* destination, sf_count_t count, void* user) {
    // A negative count would turn into a huge size in the cast below.
    if (count <= 0) return 0;
    return static_cast<sf_count_t>(static_cast<File*>(user)->Read(destination, static_cast<size_t>(count)));
}
// Files are opened only with SFM_READ, so there is nothing to write; the entry fills the callback
// table.
sf_count_t FileWrite(const void*, sf_count_t, void*) {
    return 0;
}
sf_count_t FileTell(void* user) {
    return static_cast<File*>(user)->Tell();
}

SF_VIRTUAL_IO kFileIo = {FileLength, FileSeek, FileRead, FileWrite, FileTell};

}  // namespace

// One track being decoded. Play builds it without the lock and hands it over under mutex_; from
// then on the refill thread advances it until StopLocked destroys it.
struct OpenAlMusicPlayer::Stream {
    std::unique_ptr<File> file;
    SNDFILE* sound = nullptr;
    SF_INFO info{};
    int32_t track = 0;
    sf_count_t endFrame = 0;
    // Next frame to decode, which runs ahead of what is heard by whatever is still queued.
    sf_count_t frame = 0;
    bool decoded = false;  // everything up to the end frame is queued
    bool failed = false;
    // Buffer names not queued on the source. Refill moves them between here and the queue.
    std::vector<ALuint> free;
    std::vector<int16_t> samples;

    ~Stream() {
        // The decoder reads through file, so it is closed here, before the members are destroyed.
        if (sound) sf_close(sound);
    }

    // The track's file opened and its header read; false when it has none or it cannot be decoded.
    bool Open(FileSystem& files, int32_t number) {
        char base[16];
        MusicTrackBaseName(number, base);
        // An .ogg wins over a .wav of the same track. The first one that exists settles the
        // result: if it cannot be decoded, the other is not tried.
        for (const char* extension : {".ogg", ".wav"}) {
            const std::string path = std::string(kMusicFolder) + "\\" + base + extension;
            if (!files.Exists(path)) continue;
            file = files.Open(path, OpenMode::Read);
            if (!file) return false;
            sound = sf_open_virtual(&kFileIo, SFM_READ, &info, file.get());
            track = number;
            return sound && info.samplerate > 0 && (info.channels == 1 || info.channels == 2) &&
                   info.frames > 0;
        }
        return false;
    }

    // Rounds down, and relies on Open having refused a sample rate of 0.
    int64_t LengthMilliseconds() const { return info.frames * 1000 / info.samplerate; }
};

OpenAlMusicPlayer::OpenAlMusicPlayer(FileSystem& files) : files_(files) {
    alGetError();
    alGenSources(1, &source_);
    alGenBuffers(4, buffers_);
    // Relative to the listener, at its position and without rolloff, so moving the listener never
    // changes the music.
    alSourcei(source_, AL_SOURCE_RELATIVE, AL_TRUE);
    alSourcef(source_, AL_ROLLOFF_FACTOR, 0.0f);
    alSource3f(source_, AL_POSITION, 0.0f, 0.0f, 0.0f);
    alGetError();
    // Started last, since Run uses the source and the buffers.
    thread_ = std::thread([this] { Run(); });
}

OpenAlMusicPlayer::~OpenAlMusicPlayer() {
    {
        std::lock_guard lock(mutex_);
        // Set under the lock, so that Run cannot miss it between testing quit_ and starting to
        // wait. The lock must be released before the join, because Run needs it to wake up and
        // leave.
        quit_ = true;
        StopLocked();
    }
    wake_.notify_all();
    thread_.join();
    alDeleteSources(1, &source_);
    alDeleteBuffers(4, buffers_);
    alGetError();
}

int32_t OpenAlMusicPlayer::TrackCount() {
    char base[16];
    // Counts down, so the result is the highest track number that has a file, gaps included: with
    // only tracks 2 and 5 present it is 5.
    for (int32_t track = kMaxMusicTracks; track > 0; --track) {
        const std::string stem = std::string(kMusicFolder) + "\\" + MusicTrackBaseName(track, base);
        if (files_.Exists(stem + ".ogg") || files_.Exists(stem + ".wav")) return track;
    }
    return 0;
}

int64_t OpenAlMusicPlayer::TrackLength(int32_t track) {
    Stream stream;
    if (track < 1 || track > kMaxMusicTracks || !stream.Open(files_, track)) return -1;
    return stream.LengthMilliseconds();
}

// The caller holds mutex_. Clearing AL_BUFFER detaches the whole queue, which lets the next Play
// treat all four buffers as free. No notice is posted from here, so a track that is stopped or
// replaced ends silently.
void OpenAlMusicPlayer::StopLocked() {
    alSourceStop(source_);
    alSourcei(source_, AL_BUFFER, 0);
    alGetError();
    stream_.reset();
}

// Everything that can fail happens before the lock is taken, so a refused Play leaves the current
// track running. An end of 0 means the end of the track.
bool OpenAlMusicPlayer::Play(int32_t track, int64_t fromMilliseconds, int64_t toMilliseconds) {
    auto stream = std::make_unique<Stream>();
    if (track < 1 || track > kMaxMusicTracks || !stream->Open(files_, track)) return false;
    const int64_t length = stream->LengthMilliseconds();
    const int64_t end = toMilliseconds == 0 ? length : toMilliseconds;
    if (fromMilliseconds < 0 || end > length || fromMilliseconds >= end) return false;
    const int64_t rate = stream->info.samplerate;
    stream->frame = fromMilliseconds * rate / 1000;
    // The whole track uses the exact frame count, because the length in milliseconds is rounded
    // down: 100000 frames at 44100 Hz give 2267 ms, which converts back to only 99974 frames.
    stream->endFrame = toMilliseconds == 0 ? stream->info.frames : end * rate / 1000;
    if (stream->frame > 0 && sf_seek(stream->sound, stream->frame, SEEK_SET) < 0) return false;
    stream->free.assign(buffers_, buffers_ + 4);
    stream->samples.resize(kFramesPerBuffer * static_cast<size_t>(stream->info.channels));
    {
        std::lock_guard lock(mutex_);
        StopLocked();
        stream_ = std::move(stream);
    }
    wake_.notify_all();
    return true;
}

void OpenAlMusicPlayer::Stop() {
    std::lock_guard lock(mutex_);
    StopLocked();
}

bool OpenAlMusicPlayer::IsPlaying() const {
    std::lock_guard lock(mutex_);
    return stream_ != nullptr;
}

void OpenAlMusicPlayer::SetVolume(int32_t volume) {
    std::lock_guard lock(mutex_);
    // Clamped to 0..127 and mapped linearly to gain, so 64 gives about 0.5.
    volume_ = volume < 0 ? 0 : volume > 127 ? 127 : volume;
    alSourcef(source_, AL_GAIN, static_cast<ALfloat>(volume_) / 127.0f);
    alGetError();
}

int32_t OpenAlMusicPlayer::Volume() const {
    std::lock_guard lock(mutex_);
    return volume_;
}

void OpenAlMusicPlayer::SetNoticeFunction(std::function<void(const MusicNotice&)> notice) {
    std::lock_guard lock(mutex_);
    notice_ = std::move(notice);
}

// Called with mutex_ held and a stream present. It takes back the played buffers, decodes into the
// free ones, then restarts the source if needed.
bool OpenAlMusicPlayer::Refill(std::unique_lock<std::mutex>&) {
    Stream& s = *stream_;
    ALint processed = 0;
    alGetSourcei(source_, AL_BUFFERS_PROCESSED, &processed);
    while (processed-- > 0) {
        ALuint done = 0;
        alSourceUnqueueBuffers(source_, 1, &done);
        s.free.push_back(done);
    }
    while (!s.decoded && !s.free.empty()) {
        // The last read is cut at the end frame, so a range that stops inside the file does not
        // play past it.
        const sf_count_t wanted = std::min<sf_count_t>(kFramesPerBuffer, s.endFrame - s.frame);
        const sf_count_t got = wanted > 0 ? sf_readf_short(s.sound, s.samples.data(), wanted) : 0;
        // A short read without an error is just the end of the data; the next read returns 0 and
        // marks the stream decoded.
        if (got < wanted && sf_error(s.sound) != SF_ERR_NO_ERROR) s.failed = true;
        if (got <= 0) {
            s.decoded = true;
            break;
        }
        s.frame += got;
        const ALuint buffer = s.free.back();
        s.free.pop_back();
        const ALenum format = s.info.channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16;
        alBufferData(buffer, format, s.samples.data(),
                     static_cast<ALsizei>(got * s.info.channels * static_cast<sf_count_t>(sizeof(int16_t))),
                     s.info.samplerate);
        alSourceQueueBuffers(source_, 1, &buffer);
        if (s.frame >= s.endFrame) s.decoded = true;
    }
    ALint queued = 0;
    ALint state = AL_STOPPED;
    alGetSourcei(source_, AL_BUFFERS_QUEUED, &queued);
    alGetSourcei(source_, AL_SOURCE_STATE, &state);
    // OpenAL keeps the first error until it is read, so this one check covers the calls above. A
    // failure ends the track at once, dropping what is still queued.
    if (alGetError() != AL_NO_ERROR) s.failed = true;
    if (s.failed) return false;
    // A source that ran dry while the thread was late starts again with what is queued now.
    if (state != AL_PLAYING && queued > 0) alSourcePlay(source_);
    // Played buffers were unqueued above, so an empty queue after decoding means the last sample
    // has been heard, not merely decoded.
    return !(s.decoded && queued == 0);
}

// Holds mutex_ except while waiting and while calling the notice function; those gaps are when
// Play, Stop and the others get in.
void OpenAlMusicPlayer::Run() {
    std::unique_lock lock(mutex_);
    while (!quit_) {
        if (!stream_) {
            wake_.wait(lock);
            continue;
        }
        if (!Refill(lock)) {
            // Copied out before StopLocked destroys the stream.
            const MusicNotice notice{stream_->track, stream_->failed};
            StopLocked();
            std::function<void(const MusicNotice&)> tell = notice_;
            // The notice function runs unlocked, so it may call Play or Stop itself without
            // deadlock. The loop then looks at quit_ and stream_ afresh, as either may have
            // changed meanwhile.
            lock.unlock();
            if (tell) tell(notice);
            lock.lock();
            continue;
        }
        wake_.wait_for(lock, kRefillPeriod);
    }
}

}  // namespace kov::platform::openal
