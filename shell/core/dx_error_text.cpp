/*
 * Turns a DirectX result code into a line of text for the log. One constexpr table pairs the codes
 * declared in the header with their texts, and the lookup walks it from the top until a code
 * matches. The DirectDraw rows hold full sentences, while the Direct3D and retained-mode rows
 * mostly hold just the constant's name. Two small accessors give out the table's size and codes,
 * so a caller can step through the rows without seeing the row type. All of it is constant data,
 * so no set-up call is needed and calls on several threads can't disturb each other.
 */
#include "shell/core/dx_error_text.h"

#include <iterator>

namespace kov::shell {
namespace {

// One row of the lookup table. Both members can be constants, so the whole table is built at
// compile time from brace lists; a member without a constexpr constructor would stop kDxErrors
// from being constexpr. The order of the fields matters too, since the rows fill them by position.
struct DxErrorRow {
    // Signed, like the results it is compared with. The failure codes have their top bit set and
    // so are negative here: DDERR_GENERIC, 0x80004005, is stored as -2147467259. A code belongs in
    // one row only, as a second row with the same code would not be reached.
    int32_t code;
    // Points at a string literal, which lives as long as the program. That is why DxErrorText can
    // hand the pointer out directly: the caller neither frees it nor has to copy it to keep it. A
    // row pointing into a temporary string would break this.
    const char* text;
};

// clang-format off
constexpr DxErrorRow kDxErrors[] = {
    {DD_OK, "No error."},
    {DDERR_UNSUPPORTED, "Action not supported."},
    {DDERR_GENERIC, "Generic failure."},
    {DDERR_OUTOFMEMORY, "DirectDraw does not have enough memory to perform the operation."},
    {DDERR_INVALIDPARAMS, "One or more of the parameters passed to the function are incorrect."},
    {DDERR_ALREADYINITIALIZED, "This object is already initialized."},
    {DDERR_CANNOTATTACHSURFACE, "This surface can not be attached to the requested surface."},
    {DDERR_CANNOTDETACHSURFACE, "This surface can not be detached from the requested surface."},
    {DDERR_CURRENTLYNOTAVAIL, "Support is currently not available."},
    {DDERR_EXCEPTION, "An exception was encountered while performing the requested operation."},
    {DDERR_HEIGHTALIGN, "Height of rectangle provided is not a multiple of the required alignment."},
    {DDERR_INCOMPATIBLEPRIMARY, "Unable to match primary surface creation request with existing primary surface."},
    {DDERR_INVALIDCAPS, "One or more of the capability bits passed to the callback are incorrect."},
    {DDERR_INVALIDCLIPLIST, "DirectDraw does not support the provided clip list."},
    {DDERR_INVALIDMODE, "DirectDraw does not support the requested mode."},
    {DDERR_INVALIDOBJECT, "DirectDraw received a pointer that was an invalid DirectDraw object."},
    {DDERR_INVALIDPIXELFORMAT, "The pixel format was invalid as specified."},
    {DDERR_INVALIDRECT, "The rectangle provided was invalid."},
    {DDERR_LOCKEDSURFACES, "The operation could not be carried out because one or more surfaces are locked."},
    {DDERR_NO3D, "There is no 3D present."},
    {DDERR_NOALPHAHW, "Operation could not be carried out because there is no alpha accleration hardware present or available."},
    {DDERR_NOCLIPLIST, "No clip list is available."},
    {DDERR_NOCOLORCONVHW, "Operation could not be carried out because there is no color conversion hardware present or available."},
    {DDERR_NOCOOPERATIVELEVELSET, "The operation requires the cooperative level to be set first."},
    {DDERR_NOCOLORKEY, "The surface does not currently have a color key."},
    {DDERR_NOCOLORKEYHW, "Operation could not be carried out because there is no hardware support for the destination color key."},
    {DDERR_NOEXCLUSIVEMODE, "The operation requires the application to have exclusive mode, and it does not."},
    {DDERR_NOFLIPHW, "Flipping visible surfaces is not supported."},
    {DDERR_NOGDI, "There is no GDI present."},
    {DDERR_NOMIRRORHW, "Operation could not be carried out because there is no hardware present or available for mirroring."},
    {DDERR_NOTFOUND, "The requested item was not found."},
    {DDERR_NOOVERLAYHW, "Operation could not be carried out because there is no overlay hardware present or available."},
    {DDERR_NORASTEROPHW, "Operation could not be carried out because there is no appropriate raster operation hardware present or available."},
    {DDERR_NOROTATIONHW, "Operation could not be carried out because there is no rotation hardware present or available."},
    {DDERR_NOSTRETCHHW, "Operation could not be carried out because there is no hardware support for stretching."},
    {DDERR_NOT4BITCOLOR, "The surface is not using a 4 bit color palette and the requested operation requires one."},
    {DDERR_NOT4BITCOLORINDEX, "The surface is not using a 4 bit color index palette and the requested operation requires one."},
    {DDERR_NOT8BITCOLOR, "The surface is not using an 8 bit color palette and the requested operation requires one."},
    {DDERR_NOTEXTUREHW, "Operation could not be carried out because there is no texture mapping hardware present or available."},
    {DDERR_NOVSYNCHW, "Operation could not be carried out because there is no hardware support for vertical blank synchronized operations."},
    {DDERR_NOZBUFFERHW, "Operation could not be carried out because there is no hardware support for the z-buffer."},
    {DDERR_NOZOVERLAYHW, "Overlay surfaces could not be z-layered based on their order because the hardware does not support it."},
    {DDERR_OUTOFCAPS, "The hardware needed for the requested operation has already been allocated."},
    {DDERR_OUTOFVIDEOMEMORY, "DirectDraw does not have enough video memory to perform the operation."},
    {DDERR_OVERLAYCANTCLIP, "The hardware does not support clipped overlays."},
    {DDERR_OVERLAYCOLORKEYONLYONEACTIVE, "Can only have ony color key active at one time for overlays."},
    {DDERR_PALETTEBUSY, "Access to this palette is being refused because the palette is already locked by another thread."},
    {DDERR_COLORKEYNOTSET, "No source color key was specified for this operation."},
    {DDERR_SURFACEALREADYATTACHED, "This surface is already attached to the surface it is being attached to."},
    {DDERR_SURFACEALREADYDEPENDENT, "This surface is already a dependency of the surface it is being made a dependency of."},
    {DDERR_SURFACEBUSY, "Access to this surface is being refused because the surface is already locked by another thread."},
    {DDERR_SURFACEISOBSCURED, "Access to this surface is being refused because the surface is obscured."},
    {DDERR_SURFACELOST, "Access to this surface is being refused because the surface memory is gone. The DirectDrawSurface object representing this surface should have Restore called on it."},
    {DDERR_SURFACENOTATTACHED, "The requested surface is not attached."},
    {DDERR_TOOBIGHEIGHT, "The height requested by DirectDraw is too large."},
    {DDERR_TOOBIGSIZE, "The size requested by DirectDraw is too large, although the width and height may each be acceptable."},
    {DDERR_TOOBIGWIDTH, "The width requested by DirectDraw is too large."},
    {DDERR_UNSUPPORTEDFORMAT, "The pixel format requested is not supported by DirectDraw."},
    {DDERR_UNSUPPORTEDMASK, "The bitmask in the pixel format requested is not supported by DirectDraw."},
    {DDERR_VERTICALBLANKINPROGRESS, "The vertical blank is in progress."},
    {DDERR_WASSTILLDRAWING, "Informs DirectDraw that the previous Blt which is transfering information to or from this Surface is incomplete."},
    {DDERR_XALIGN, "The rectangle provided was not horizontally aligned on the required boundary."},
    {DDERR_INVALIDDIRECTDRAWGUID, "The GUID passed to DirectDrawCreate is not a valid DirectDraw driver identifier."},
    {DDERR_DIRECTDRAWALREADYCREATED, "A DirectDraw object representing this driver has already been created for this process."},
    {DDERR_NODIRECTDRAWHW, "A hardware-only DirectDraw object creation was attempted but the driver did not support any hardware."},
    {DDERR_PRIMARYSURFACEALREADYEXISTS, "This process has already created a primary surface."},
    {DDERR_NOEMULATION, "Software emulation is not available."},
    {DDERR_REGIONTOOSMALL, "The region passed to the clipper's clip list is too small."},
    {DDERR_CLIPPERISUSINGHWND, "An attempt was made to set a clip list for a clipper object that is already monitoring a window."},
    {DDERR_NOCLIPPERATTACHED, "No clipper object is attached to the surface object."},
    {DDERR_NOHWND, "The clipper notification requires a window handle, or no window handle was set as the cooperative level window."},
    {DDERR_HWNDSUBCLASSED, "DirectDraw is prevented from restoring state because the DirectDraw cooperative level window handle has been subclassed."},
    {DDERR_HWNDALREADYSET, "The cooperative level window handle has already been set and cannot be reset while surfaces or palettes exist."},
    {DDERR_NOPALETTEATTACHED, "No palette object is attached to this surface."},
    {DDERR_NOPALETTEHW, "There is no hardware support for 16 or 256 color palettes."},
    {DDERR_BLTFASTCANTCLIP, "A clipper object is attached to the source surface passed into a fast blit call."},
    {DDERR_NOBLTHW, "No blitter hardware is present."},
    {DDERR_NODDROPSHW, "No DirectDraw raster operation hardware is available."},
    {DDERR_OVERLAYNOTVISIBLE, "The overlay position was asked for while the overlay is hidden."},
    {DDERR_NOOVERLAYDEST, "The overlay position was asked for while the overlay has no destination."},
    {DDERR_INVALIDPOSITION, "The position of the overlay on the destination is no longer legal."},
    {DDERR_NOTAOVERLAYSURFACE, "An overlay operation was attempted on a surface that is not an overlay."},
    {DDERR_EXCLUSIVEMODEALREADYSET, "An attempt was made to set the cooperative level when it was already set to exclusive."},
    {DDERR_NOTFLIPPABLE, "An attempt has been made to flip a surface that is not flippable."},
    {DDERR_CANTDUPLICATE, "Primary and 3D surfaces, or surfaces that are implicitly created, cannot be duplicated."},
    {DDERR_NOTLOCKED, "The surface was not locked: an attempt was made to unlock a surface that was not locked."},
    {DDERR_CANTCREATEDC, "Windows cannot create any more device contexts."},
    {DDERR_NODC, "No device context was ever created for this surface."},
    {DDERR_WRONGMODE, "This surface can not be restored because it was created in a different mode."},
    {DDERR_IMPLICITLYCREATED, "This surface can not be restored because it is an implicitly created surface."},
    {DDERR_NOTPALETTIZED, "The surface being used is not a palette-based surface."},
    {D3DERR_BADMAJORVERSION, "D3DERR_BADMAJORVERSION"},
    {D3DERR_BADMINORVERSION, "D3DERR_BADMINORVERSION"},
    {D3DERR_EXECUTE_CREATE_FAILED, "D3DERR_EXECUTE_CREATE_FAILED"},
    {D3DERR_EXECUTE_DESTROY_FAILED, "D3DERR_EXECUTE_DESTROY_FAILED"},
    {D3DERR_EXECUTE_LOCK_FAILED, "D3DERR_EXECUTE_LOCK_FAILED"},
    {D3DERR_EXECUTE_UNLOCK_FAILED, "D3DERR_EXECUTE_UNLOCK_FAILED"},
    {D3DERR_EXECUTE_LOCKED, "D3DERR_EXECUTE_LOCKED"},
    {D3DERR_EXECUTE_NOT_LOCKED, "D3DERR_EXECUTE_NOT_LOCKED"},
    {D3DERR_EXECUTE_FAILED, "D3DERR_EXECUTE_FAILED"},
    {D3DERR_EXECUTE_CLIPPED_FAILED, "D3DERR_EXECUTE_CLIPPED_FAILED"},
    {D3DERR_TEXTURE_NO_SUPPORT, "D3DERR_TEXTURE_NO_SUPPORT"},
    {D3DERR_TEXTURE_CREATE_FAILED, "D3DERR_TEXTURE_CREATE_FAILED"},
    {D3DERR_TEXTURE_DESTROY_FAILED, "D3DERR_TEXTURE_DESTROY_FAILED"},
    {D3DERR_TEXTURE_LOCK_FAILED, "D3DERR_TEXTURE_LOCK_FAILED"},
    {D3DERR_TEXTURE_UNLOCK_FAILED, "D3DERR_TEXTURE_UNLOCK_FAILED"},
    {D3DERR_TEXTURE_LOAD_FAILED, "D3DERR_TEXTURE_LOAD_FAILED"},
    {D3DERR_TEXTURE_LOCKED, "D3DERR_TEXTURELOCKED"},
    {D3DERR_TEXTURE_NOT_LOCKED, "D3DERR_TEXTURE_NOT_LOCKED"},
    {D3DERR_MATRIX_CREATE_FAILED, "D3DERR_MATRIX_CREATE_FAILED"},
    {D3DERR_MATRIX_DESTROY_FAILED, "D3DERR_MATRIX_DESTROY_FAILED"},
    {D3DERR_MATRIX_SETDATA_FAILED, "D3DERR_MATRIX_SETDATA_FAILED"},
    {D3DERR_SETVIEWPORTDATA_FAILED, "D3DERR_SETVIEWPORTDATA_FAILED"},
    {D3DERR_MATERIAL_CREATE_FAILED, "D3DERR_MATERIAL_CREATE_FAILED"},
    {D3DERR_MATERIAL_DESTROY_FAILED, "D3DERR_MATERIAL_DESTROY_FAILED"},
    {D3DERR_MATERIAL_SETDATA_FAILED, "D3DERR_MATERIAL_SETDATA_FAILED"},
    {D3DERR_LIGHT_SET_FAILED, "D3DERR_LIGHT_SET_FAILED"},
    {D3DRMERR_BADOBJECT, "D3DRMERR_BADOBJECT"},
    {D3DRMERR_BADTYPE, "D3DRMERR_BADTYPE"},
    {D3DRMERR_BADALLOC, "D3DRMERR_BADALLOC"},
    {D3DRMERR_FACEUSED, "D3DRMERR_FACEUSED"},
    {D3DRMERR_NOTFOUND, "D3DRMERR_NOTFOUND"},
    {D3DRMERR_NOTDONEYET, "D3DRMERR_NOTDONEYET"},
    {D3DRMERR_FILENOTFOUND, "The file was not found."},
    {D3DRMERR_BADFILE, "D3DRMERR_BADFILE"},
    {D3DRMERR_BADDEVICE, "D3DRMERR_BADDEVICE"},
    {D3DRMERR_BADVALUE, "D3DRMERR_BADVALUE"},
    {D3DRMERR_BADMAJORVERSION, "D3DRMERR_BADMAJORVERSION"},
    {D3DRMERR_BADMINORVERSION, "D3DRMERR_BADMINORVERSION"},
    {D3DRMERR_UNABLETOEXECUTE, "D3DRMERR_UNABLETOEXECUTE"},};
// clang-format on

}  // namespace

// Looks the code up by exact match and returns a non-null string in every case, so the result can
// go straight to a %s. For DDERR_NOGDI, 0x88760078, the walk passes the rows above it and returns
// "There is no GDI present."; for -1, which no row holds, it runs off the end and gives the
// fallback. It allocates nothing, so it still works when memory has run out.
const char* DxErrorText(int32_t result) {
    // A linear walk, so the rows need no sorted order and a new one can go anywhere. The cost is
    // at most 130 comparisons, one for each row. The reference avoids copying a row at each step.
    for (const DxErrorRow& row : kDxErrors) {
        // All 32 bits must agree; no severity or facility bits are masked off. DDERR_NOTFOUND,
        // 0x88760082, and D3DRMERR_NOTFOUND, 0x88760311, therefore keep separate texts although
        // their names end alike.
        if (row.code == result) return row.text;
    }
    // Reached for any value without a row, success codes other than 0 included: a result of 1
    // gives this text as well, because the lookup asks only whether a row exists and not whether
    // the code means failure. The number itself is not in the text, so a caller who needs it has
    // to log it separately.
    return "Unrecognized error value.";
}

// Counts the rows, the DD_OK row included. Together with DxErrorTableCode it allows a loop over
// the indexes 0 to size - 1, for instance to check that no two rows share a code.
size_t DxErrorTableSize() {
    // Taken from the array type at compile time, so adding or removing a row needs no change here:
    // with 130 rows this returns 130. It works only while kDxErrors is a true array, as std::size
    // does not compile for a bare pointer.
    return std::size(kDxErrors);
}

// Reads the code of one row by position. The order is that of the table's source lines and not
// numeric: index 0 gives DD_OK, index 1 DDERR_UNSUPPORTED and index 129, the last,
// D3DRMERR_UNABLETOEXECUTE. Inserting a row shifts the ones after it, so an index should not be
// stored as if it named an error.
int32_t DxErrorTableCode(size_t index) {
    // The bound is tested before the array is touched. size_t is unsigned, so this one comparison
    // also turns away a negative argument, since -1 converts to the largest size_t. An index past
    // the end gives 0, the same value as row 0, so the result alone can't mark the end of the
    // table.
    return index < std::size(kDxErrors) ? kDxErrors[index].code : DD_OK;
}

}  // namespace kov::shell
