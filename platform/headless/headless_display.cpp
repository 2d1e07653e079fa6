/*
 * Defers software drawing by naming each unread picture as a Source and resolving it only when its
 * pixels are needed. Batches enter through Queue, and RunQueueTo later draws them into the target,
 * stopping at each point where a shown picture or a lazy copy has to be taken. Blit and Show
 * record sources instead of moving pixels, while BeforeCpuAccess settles those sources before
 * memory changes. All of this shares queue_, copies_, shownSource_ and one kept_ frame, whose
 * buffers are recycled through the spare vectors. Queued positions count from the front of queue_,
 * so dropping ops must shift them.
 */
#include "platform/headless/headless_display.h"

#include <algorithm>
#include <cstring>

#include "platform/headless/soft_rasteriser.h"

namespace kov::platform {

// The headless device is the one whose runs tests read back.
HeadlessDevice3D::HeadlessDevice3D(HeadlessDisplay& display) : ExecuteDevice(display), headless_(display) {
    SetRecording(true);
}

void HeadlessDevice3D::DrawBatch(const RenderStates& states, std::span<const TLVertex> vertices,
                                 std::span<const Triangle> triangles) {
    headless_.Queue(states, vertices, triangles);
}

// Called while the image still has its old contents, which queued batches may yet have to draw
// with.
void HeadlessDevice3D::BeforeTextureChange(TextureImage& image) {
    headless_.KeepTexture(image);
}

// Drawing queued by the device is finished here, so the target's memory holds it once the device
// is gone.
void HeadlessDevice3D::OnReleased() {
    headless_.Rasterise();
}

// A surface has at most one entry, because Blit discards a waiting copy before it adds a new one.
// The pointer leads into copies_, so it must not be used after an entry is added or erased.
HeadlessDisplay::LazyCopy* HeadlessDisplay::FindCopy(SurfaceId id) {
    for (LazyCopy& c : copies_) {
        if (c.id == id) return &c;
    }
    return nullptr;
}

void HeadlessDisplay::Queue(const RenderStates& states, std::span<const TLVertex> vertices,
                            std::span<const Triangle> triangles) {
    const SurfaceId id = device_.Target();
    Surface* target = Find(id);
    // A batch without a target in memory is dropped rather than queued.
    if (!target || target->pixels.empty()) return;
    // The new drawing goes on top of the copied picture, so the copy must be in memory first. This
    // has to come before the target changes, since a queued source is read from queueTarget_.
    if (FindCopy(id)) MakeCopy(id);
    if (queueTarget_ != id) {
        // Queued ops carry no target of their own, so those for the old target must run before
        // queueTarget_ changes.
        MakeQueuedPictures();
        queueTarget_ = id;
        // The shown surface is about to be drawn into. Its present picture becomes the target
        // after 0 ops, which RunQueueTo takes before it runs the first batch.
        if (shownSource_.kind == Source::Now && shownSurface_ == id) shownSource_ = Source{Source::Queued, 0};
    }
    // The viewport, texture and attached depth are looked up now, because the device's state may
    // differ when the batch runs. The texture is held by pointer, which is why KeepTexture has to
    // step in before an image changes.
    queue_.AddBatch(states, device_.CurrentViewport(), device_.FindTexture(states.textureHandle), target->attachedDepth,
                    vertices, triangles);
    // Whoever holds the target locked may be writing it between the batches.
    if (target->locked) Rasterise();
}

// Moves the old contents into an image owned here and points both queues at it, so batches queued
// earlier still draw with the texture they were given. The caller's image is left moved-from, and
// an image neither queue uses is left alone.
void HeadlessDisplay::KeepTexture(TextureImage& image) {
    if (!queue_.Uses(&image) && !kept_.queue.Uses(&image)) return;
    keptTextures_.push_back(std::make_unique<TextureImage>(std::move(image)));
    queue_.Repoint(&image, keptTextures_.back().get());
    kept_.queue.Repoint(&image, keptTextures_.back().get());
}

// Runs ops from up to but not including to, without removing them from the queue; the caller drops
// them and shifts the sources.
void HeadlessDisplay::RunOps(size_t from, size_t to) {
    Surface* target = Find(queueTarget_);
    if (!target || from >= to) return;
    // The rasteriser writes depths.
    cleanDepth_ = 0;
    RasterTarget raster;
    raster.pixels = target->pixels.data();
    raster.pitch = target->pitch;
    raster.width = target->desc.width;
    raster.height = target->desc.height;
    raster.format = target->desc.format;
    // Depth surfaces are looked up by id while running, so they must still exist then; an unknown
    // id or one without depth memory gives null.
    queue_.Run(from, to, raster, [this](SurfaceId depth) -> float* {
        Surface* s = Find(depth);
        return s && !s->depth.empty() ? s->depth.data() : nullptr;
    }, rasterPath_);
}

// With 10 ops, the shown picture at 4 and a copy at 7, a full run draws 4 ops and takes the shown
// picture, draws 3 more and makes the copy, then draws the last 3. A source exactly at count is
// not made: it ends with upTo 0, meaning the target's memory as it now stands.
void HeadlessDisplay::RunQueueTo(size_t count) {
    count = std::min(count, queue_.Size());
    // Keeps positions relative to the new front. No queued source lies before the point being
    // dropped, so the subtraction cannot go below zero.
    auto shift = [this](size_t n) {
        if (shownSource_.kind == Source::Queued) shownSource_.upTo -= n;
        for (LazyCopy& c : copies_) {
            if (c.source.kind == Source::Queued) c.source.upTo -= n;
        }
    };
    for (;;) {
        // The earliest picture to take on the way.
        size_t next = count;
        if (shownSource_.kind == Source::Queued) next = std::min(next, shownSource_.upTo);
        for (const LazyCopy& c : copies_) {
            if (c.source.kind == Source::Queued) next = std::min(next, c.source.upTo);
        }
        // Stopping at next == count also lets Picture call this for a source's own position
        // without that source being made a second time.
        if (next >= count) break;
        RunOps(0, next);
        queue_.DropFront(next);
        count -= next;
        shift(next);
        if (shownSource_.kind == Source::Queued && shownSource_.upTo == 0) MakeShown();
        // Walks backwards because MakeCopy erases the entry it makes.
        for (size_t i = copies_.size(); i-- > 0;) {
            if (copies_[i].source.kind == Source::Queued && copies_[i].source.upTo == 0) MakeCopy(copies_[i].id);
        }
    }
    RunOps(0, count);
    queue_.DropFront(count);
    shift(count);
}

void HeadlessDisplay::Rasterise() {
    RunQueueTo(queue_.Size());
    // Both the queue and the kept frame may point at these textures, so they are freed only when
    // neither has anything left.
    if (queue_.Empty() && kept_.pixels.empty()) keptTextures_.clear();
}

// After this the target may be changed freely: earlier pictures have been made during the run, and
// those of its final state have been moved to kept_.
void HeadlessDisplay::MakeQueuedPictures() {
    RunQueueTo(queue_.Size());
    // What still comes from the target is its memory as it is now: a copy of it is put aside, to be
    // read (or copied on) when asked.
    std::vector<Source*> waiting;
    if (shownSource_.kind == Source::Queued) waiting.push_back(&shownSource_);
    for (LazyCopy& c : copies_) {
        if (c.source.kind == Source::Queued) waiting.push_back(&c.source);
    }
    const Surface* target = Find(queueTarget_);
    if (!waiting.empty() && target && !target->pixels.empty()) {
        // There is room for one kept frame, so pictures still coming from the previous one are
        // made before its memory is reused.
        MakeKeptPictures();
        DropKeptIfUnused();
        kept_.pitch = target->pitch;
        kept_.width = target->desc.width;
        kept_.height = target->desc.height;
        kept_.format = target->desc.format;
        kept_.pixels = std::move(sparePixels_);
        kept_.pixels.assign(target->pixels.begin(), target->pixels.end());
        sparePixels_.clear();
        // These pixels are already finished, so Picture must not run a queue over them.
        kept_.drawn = true;
        for (Source* s : waiting) *s = Source{Source::Kept, 0};
    } else {
        // With no target memory left there is nothing to show or copy, so the waiting sources
        // become None.
        for (Source* s : waiting) *s = Source{};
    }
    if (queue_.Empty() && kept_.pixels.empty()) keptTextures_.clear();
}

// The view points into live memory and has to be used before that memory is changed or moved. The
// source is passed by value, so the shifts made while the queue runs do not alter the position
// asked for.
bool HeadlessDisplay::Picture(Source source, SurfaceId now, PictureView& out) {
    const Surface* s = nullptr;
    switch (source.kind) {
        case Source::None: return false;
        case Source::Now: s = Find(now); break;
        case Source::Queued:
            RunQueueTo(source.upTo);
            s = Find(queueTarget_);
            break;
        case Source::Kept:
            if (kept_.pixels.empty()) return false;
            // The kept frame is drawn at most once, over the pixels and depth it started from;
            // later readers share the result.
            if (!kept_.drawn) {
                RasterTarget raster;
                raster.pixels = kept_.pixels.data();
                raster.pitch = kept_.pitch;
                raster.width = kept_.width;
                raster.height = kept_.height;
                raster.format = kept_.format;
                kept_.queue.Run(0, kept_.queue.Size(), raster, [this](SurfaceId depth) -> float* {
                    return depth == kept_.depthId && !kept_.depth.empty() ? kept_.depth.data() : nullptr;
                }, rasterPath_);
                kept_.drawn = true;
                keptDepthClean_ = false;
            }
            out = PictureView{kept_.pixels.data(), kept_.pitch, kept_.width, kept_.height, kept_.format};
            return true;
    }
    if (!s || s->pixels.empty()) return false;
    out = PictureView{s->pixels.data(), s->pitch, s->desc.width, s->desc.height, s->desc.format};
    return true;
}

// Converts the picture into shown_ and forgets its source, so repeated reads cost nothing more.
// When no picture can be had, shown_ stays as it was.
void HeadlessDisplay::MakeShown() {
    if (shownSource_.kind == Source::None) return;
    PictureView view;
    if (Picture(shownSource_, shownSurface_, view)) ReadPicture(view.pixels, view.pitch, view.width, view.height, view.format, shown_);
    shownSource_ = Source{};
    DropKeptIfUnused();
}

void HeadlessDisplay::MakeCopy(SurfaceId id) {
    const LazyCopy* c = FindCopy(id);
    if (!c) return;
    // Taken by value because Picture may run the queue, which can erase other copies and move the
    // entry c points to.
    const Source source = c->source;
    PictureView view;
    const bool made = Picture(source, 0, view);
    // Running the queue may have made other copies; this one is still there.
    copies_.erase(std::remove_if(copies_.begin(), copies_.end(), [&](const LazyCopy& l) { return l.id == id; }),
                  copies_.end());
    Surface* to = Find(id);
    // The rows are copied as one block, so pitch and height must still match those of the picture.
    if (made && to && to->pitch == view.pitch && to->desc.height == view.height && !to->pixels.empty())
        std::memcpy(to->pixels.data(), view.pixels, static_cast<size_t>(view.pitch) * static_cast<size_t>(view.height));
    DropKeptIfUnused();
}

void HeadlessDisplay::MakeKeptPictures() {
    if (shownSource_.kind == Source::Kept) MakeShown();
    for (size_t i = copies_.size(); i-- > 0;) {
        // MakeCopy shortens the list, hence the backward walk and the renewed bounds check.
        if (i < copies_.size() && copies_[i].source.kind == Source::Kept) MakeCopy(copies_[i].id);
    }
}

// Must follow each change that may remove the last Kept source. The buffers become spares for the
// next frame, and the clean flag travels with the depth memory it describes.
void HeadlessDisplay::DropKeptIfUnused() {
    if (shownSource_.kind == Source::Kept) return;
    for (const LazyCopy& c : copies_) {
        if (c.source.kind == Source::Kept) return;
    }
    if (!kept_.pixels.empty()) sparePixels_ = std::move(kept_.pixels);
    if (!kept_.depth.empty()) {
        spareDepth_ = std::move(kept_.depth);
        spareDepthClean_ = keptDepthClean_;
    }
    keptDepthClean_ = false;
    kept_.pixels.clear();
    kept_.depth.clear();
    kept_.queue.Clear();
    kept_.depthId = 0;
    kept_.drawn = false;
    if (queue_.Empty()) keptTextures_.clear();
}

// Leaves the target with memory of unspecified content, so a true result is good only if the
// caller then writes all of it. On false the queue and sources are unchanged, and BeforeCpuAccess
// falls back on MakeQueuedPictures.
bool HeadlessDisplay::BeginFrame(Surface& target) {
    if (!queue_.Empty() && !queue_.DeadOnceOverwritten()) return false;
    // The pictures still to come from the target must all be of one point of the queue.
    std::vector<Source*> waiting;
    if (shownSource_.kind == Source::Queued) waiting.push_back(&shownSource_);
    for (LazyCopy& c : copies_) {
        if (c.source.kind == Source::Queued) waiting.push_back(&c.source);
    }
    if (waiting.empty()) {
        // Nobody waits for this frame, so its triangles are never drawn; just its depth clears
        // take effect.
        ClearDepths(queue_);
        queue_.Clear();
        DropKeptIfUnused();
        return true;
    }
    const size_t upTo = waiting.front()->upTo;
    for (const Source* s : waiting) {
        // One kept frame can stand for one picture only: sources at 5 and 5 can share it, while 5
        // and 8 cannot.
        if (s->upTo != upTo) return false;
    }
    SurfaceId depthId = 0;
    // The kept frame has room for a single depth buffer, so the ops up to the picture may not use
    // several.
    if (!queue_.OneDepthSurface(0, upTo, depthId)) return false;
    Surface* depth = depthId ? Find(depthId) : nullptr;
    if (!depth || depth->depth.empty()) depthId = 0;
    // The frame put aside before goes to whoever still shows it.
    MakeKeptPictures();
    DropKeptIfUnused();
    kept_.pitch = target.pitch;
    kept_.width = target.desc.width;
    kept_.height = target.desc.height;
    kept_.format = target.desc.format;
    kept_.depthId = depthId;
    kept_.drawn = false;
    // The target is about to be overwritten whole, so it takes spare memory of any content.
    const size_t size = target.pixels.size();
    kept_.pixels = std::move(target.pixels);
    target.pixels = std::move(sparePixels_);
    target.pixels.resize(size);
    sparePixels_.clear();
    if (depthId) {
        const bool cleared = std::any_of(queue_.Ops().begin(), queue_.Ops().end(), [&](const RasterQueue::Op& op) {
            return op.depthFill && op.depth == depthId;
        });
        if (cleared) {
            // Cleared below in any case: the kept frame takes the memory, the surface spare memory.
            const size_t count = depth->depth.size();
            const bool surfaceClean = depthId == cleanDepth_;
            // The spare must be at least as large as needed, since growing the vector would add
            // 0.0 values where a clean depth holds 1.0.
            const bool spareClean = spareDepthClean_ && spareDepth_.size() >= count;
            kept_.depth = std::move(depth->depth);
            keptDepthClean_ = surfaceClean;
            depth->depth = std::move(spareDepth_);
            depth->depth.resize(count);
            spareDepth_.clear();
            spareDepthClean_ = false;
            // The mark has to follow the memory just swapped in: a clean spare lets ClearDepths
            // skip the fill, while an unclean one must lose the mark or the fill would be wrongly
            // skipped. If neither was clean, the mark may belong to another surface and stays.
            if (spareClean)
                cleanDepth_ = depthId;
            else if (surfaceClean)
                cleanDepth_ = 0;
        } else {
            // The surface is not cleared and keeps its contents, so the kept frame needs a copy of
            // its own.
            kept_.depth = depth->depth;
            keptDepthClean_ = depthId == cleanDepth_;
        }
    }
    // What the frame leaves behind: the depth surfaces it cleared.
    ClearDepths(queue_);
    // The swap hands the queue the kept frame's old (cleared) one, memory and all.
    std::swap(kept_.queue, queue_);
    // Ops queued after the picture was taken do not belong to it.
    kept_.queue.Truncate(upTo);
    queue_.Clear();
    for (Source* s : waiting) *s = Source{Source::Kept, 0};
    return true;
}

void HeadlessDisplay::ClearDepths(const RasterQueue& queue) {
    std::vector<SurfaceId> done;
    for (const RasterQueue::Op& op : queue.Ops()) {
        // Several clears of one surface come to a single fill.
        if (!op.depthFill || std::find(done.begin(), done.end(), op.depth) != done.end()) continue;
        done.push_back(op.depth);
        // A frame nobody read leaves the depths it found cleared as they are: no second fill.
        if (op.depth == cleanDepth_) continue;
        if (Surface* s = Find(op.depth)) {
            std::fill(s->depth.begin(), s->depth.end(), 1.0f);
            cleanDepth_ = op.depth;
        }
    }
}

// A pending copy onto the surface is pointless if all of it will be overwritten, but has to be
// made before a read or a partial write.
void HeadlessDisplay::BeforeCpuAccess(SurfaceId id, Surface& surface, bool overwrite) {
    if (FindCopy(id)) {
        if (overwrite) {
            copies_.erase(std::remove_if(copies_.begin(), copies_.end(), [&](const LazyCopy& c) { return c.id == id; }),
                          copies_.end());
            DropKeptIfUnused();
        } else {
            MakeCopy(id);
        }
    }
    if (shownSource_.kind == Source::Now && shownSurface_ == id) MakeShown();
    if (id != queueTarget_) return;
    // Even an empty queue may have sources at position 0, which are the target's present memory
    // and would be lost by a write.
    bool waiting = !queue_.Empty() || shownSource_.kind == Source::Queued;
    for (const LazyCopy& c : copies_) waiting = waiting || c.source.kind == Source::Queued;
    if (!waiting) return;
    if (overwrite && BeginFrame(surface)) return;
    MakeQueuedPictures();
}

DisplayResult HeadlessDisplay::Blit(SurfaceId destination, const SurfaceRect* to, SurfaceId source,
                                    const SurfaceRect* from, const BlitOptions& options) {
    Surface* d = Find(destination);
    const Surface* s = Find(source);
    // A whole, plain copy of the target is made when it is read.
    const bool lazy = d && s && source == queueTarget_ && destination != source && !options.sourceColourKey &&
                      d->desc.role != SurfaceRole::Depth && s->desc.role != SurfaceRole::Depth && !d->lost && !s->lost &&
                      !d->locked && !s->locked && d->desc.width == s->desc.width && d->desc.height == s->desc.height &&
                      d->desc.format == s->desc.format && d->pitch == s->pitch && !d->pixels.empty() &&
                      (!to || *to == SurfaceRect{0, 0, d->desc.width, d->desc.height}) &&
                      (!from || *from == SurfaceRect{0, 0, s->desc.width, s->desc.height});
    if (!lazy) return MemoryDisplay::Blit(destination, to, source, from, options);
    DisplayResult fault;
    if (Faulted(FaultPoint::Blit, fault)) return fault;
    // Discards an older copy waiting for the destination and saves its shown picture if that is
    // still unread.
    BeforeCpuAccess(destination, *d, true);
    // The queue's present length fixes the moment of the copy, so batches added later do not
    // appear in it.
    copies_.push_back(LazyCopy{destination, Source{Source::Queued, queue_.Size()}});
    AfterCpuWrite(destination, *d, std::nullopt);
    if (d->desc.role == SurfaceRole::Primary) Show(destination, *d);
    return DisplayResult::Ok;
}

void HeadlessDisplay::Show(SurfaceId id, Surface&) {
    // A waiting copy comes first, because the surface's own memory does not hold the picture yet.
    if (const LazyCopy* c = FindCopy(id)) {
        shownSource_ = c->source;
    } else if (id == queueTarget_) {
        shownSource_ = Source{Source::Queued, queue_.Size()};
    } else {
        shownSource_ = Source{Source::Now, 0};
        shownSurface_ = id;
    }
    DropKeptIfUnused();
    ++presents_;
}

void HeadlessDisplay::BeforeShownRead() {
    MakeShown();
}

DisplayResult HeadlessDisplay::FillDepth(SurfaceId id) {
    // With drawing queued, the clear has to wait its turn between the batches. The checks below
    // are made now, as the op runs too late to return a result.
    if (queue_.Empty()) return MemoryDisplay::FillDepth(id);
    const Surface* s = Find(id);
    if (!s || s->desc.role != SurfaceRole::Depth) return DisplayResult::InvalidParams;
    if (s->lost) return DisplayResult::SurfaceLost;
    queue_.AddDepthFill(id);
    return DisplayResult::Ok;
}

void HeadlessDisplay::LoseSurfaces(bool systemMemoryToo) {
    // What was drawn before the loss is drawn, as it was.
    MakeQueuedPictures();
    // The order matters: the step before may have moved pictures into the kept frame, and they
    // must reach their surfaces before the base class takes the memory.
    MakeKeptPictures();
    MakeShown();
    cleanDepth_ = 0;
    MemoryDisplay::LoseSurfaces(systemMemoryToo);
}

// A copy onto the surface is dropped unmade, but pictures and queued drawing that depend on its
// memory are finished while it can still be found.
void HeadlessDisplay::OnSurfaceReleased(SurfaceId id) {
    if (FindCopy(id)) {
        copies_.erase(std::remove_if(copies_.begin(), copies_.end(), [&](const LazyCopy& c) { return c.id == id; }),
                      copies_.end());
        DropKeptIfUnused();
    }
    if (shownSource_.kind == Source::Now && shownSurface_ == id) MakeShown();
    if (id == queueTarget_) {
        MakeQueuedPictures();
        queueTarget_ = 0;
    } else if (std::any_of(queue_.Ops().begin(), queue_.Ops().end(), [&](const RasterQueue::Op& op) { return op.depth == id; })) {
        // The surface serves queued ops as their depth buffer, so they have to run now.
        Rasterise();
    }
    if (id == cleanDepth_) cleanDepth_ = 0;
    // The device cannot outlive the surface it draws into.
    if (device_.Exists() && device_.Target() == id) device_.Release();
}

void HeadlessDisplay::OnClosed() {
    device_.Release();
    cleanDepth_ = 0;
}

void HeadlessDisplay::Reset() {
    Close();
    SetDevices({StandardDisplayDevice()});
    SetModes(StandardDisplayModes());
    InjectFault(FaultPoint::None, DisplayResult::Ok, 0);
    device_.SetDevices({ExecuteDevice::StandardDevice()});
    device_.SetTextureFormats(ExecuteDevice::StandardTextureFormats());
    device_.TakeRecordedExecutes();
    queue_.Clear();
    queueTarget_ = 0;
    rasterPath_ = RasterPath::Vector;
    cleanDepth_ = 0;
    copies_.clear();
    shownSource_ = Source{};
    shownSurface_ = 0;
    // Comes after the copies and the shown source are cleared, for a remaining Kept source would
    // hold on to the frame.
    DropKeptIfUnused();
    keptTextures_.clear();
    presents_ = 0;
    shown_.clear();
}

}  // namespace kov::platform
