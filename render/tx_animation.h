// Texture animations at draw time: the controls a display block carries (world::TxAnimBlock) are
// stepped by the frame time and written into the polygons' animation lists, and an animated polygon's
// texture coordinates and image come from the current frame of its selected sequence.
#pragma once

#include <cstdint>

#include "shell/core/maths.h"

namespace kov::world {
struct DisplayBlock;
struct TxAnimBlock;
struct TxAnimSequence;
struct TxAnimFrame;
struct TxAnimList;
}  // namespace kov::world

namespace kov::render {

// Bit of TxAnimSequence::Flags: blend each frame's coordinates into the next one's.
inline constexpr uint32_t kTxAnimInterpolate = 0x8;

// What a frame holds besides its pairs: Word0 the rotation angle (12 bits a turn), Words[0..1] the
// rotation centre and Words[2..3] the scale centre (16.16 texels), Scale the scale (16.16).

// The pictures an animated polygon draws this frame: up to four (u, v) pairs in 16.16 texels.
struct TxAnimPicture {
    int32_t Image = -1;
    int32_t PairCount = 0;
    int32_t Pairs[4][2] = {};
};

// The sequence record a control was set up from (its CurrentSequence), or null.
world::TxAnimSequence* TxAnimSequenceOfControl(const world::TxAnimBlock& control);

// Advances a running control by `frameTime` (16.16 seconds) at its speed. Its position wraps within its
// length, or stops at an end with kTxAnimStopAtEnd. A length of 0 or below holds it at 0; an advance of
// 0 or below (speed or frame time) leaves it where it is.
void StepTxAnimControl(world::TxAnimBlock& control, int32_t frameTime);

// The current picture of a sequence. `viewSlot` is the sprite view to take (ChooseSpriteViewSlot), or
// -1 for a plain polygon. False, with nothing to draw, when the sequence has no frames, the frame lacks
// its pairs, or the slot is not one of the sequence's views.
bool ComputeTxAnimCoordinates(const world::TxAnimSequence& sequence, TxAnimPicture& out, int32_t viewSlot = -1);

// The view of a sprite sequence that faces a camera at `viewPosition`, from the block's direction and
// elevation as the camera sees it. The shifts are held to the angle's bits; the slot may still lie past
// the sequence's views (ComputeTxAnimCoordinates then draws nothing).
int32_t ChooseSpriteViewSlot(const world::TxAnimSequence& sequence, const world::DisplayBlock& block,
                             const shell::Vector3& viewPosition);

// Steps every texture-animation control of the block by the game's frame time, writes each position
// into its sequence and selects each sequence in its polygon's list.
void ApplyTxAnimations(world::DisplayBlock* block);
// The same with a given frame time, for callers (and tests) that have one.
void ApplyTxAnimationsBy(world::DisplayBlock* block, int32_t frameTime);

// The list's sequence of that number, or null when the number lies outside the list.
world::TxAnimSequence* TxAnimSequenceOfList(const world::TxAnimList& list, int32_t number);

// The texture-animation data of a polygon that carries the animated-texture flag, else null.
int32_t* GetTxAnimOfShapePolygon(int32_t shapeNumber, int32_t polygonIndex);
// The sequence the record's polygon and sequence fields name, its control words copied into the
// record; null when there is none.
int32_t* SetupTxAnimControl(world::TxAnimBlock* record, int32_t shapeNumber);

}  // namespace kov::render
