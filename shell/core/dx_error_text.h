// The results of the display and 3D device calls and their texts in the DirectX error log: the
// display's codes, the 3D device's and the retained-mode ones, each with one line of text.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kov::shell {

// The one value that LogDxError treats as success and does not log; it compares with 0 exactly and
// does not test the sign. It is also what DxErrorTableCode returns for an index out of range.
// Being inline constexpr, these constants can sit in a header included by several source files and
// still fill a constexpr table.
inline constexpr int32_t DD_OK = 0;
// clang-format off
inline constexpr int32_t DDERR_UNSUPPORTED = static_cast<int32_t>(0x80004001u);
// The general COM failure code, E_FAIL. In such a result the top bit marks failure, the bits below
// it name the facility and the low 16 bits hold the code, here 0x4005. The literal is unsigned
// because it does not fit a signed 32-bit int; the cast wraps it to -2147467259, the form in which
// an int32_t result arrives.
inline constexpr int32_t DDERR_GENERIC = static_cast<int32_t>(0x80004005u);
// Equal to COM's E_OUTOFMEMORY. The facility is 7, for Win32 errors, and the low half, 0x000E, is
// Win32 error 14. Any COM call that fails this way therefore gets the DirectDraw text, because the
// lookup sees only the number.
inline constexpr int32_t DDERR_OUTOFMEMORY = static_cast<int32_t>(0x8007000Eu);
// Equal to COM's E_INVALIDARG: facility 7 again, with Win32 error 87, 0x57, in the low half.
inline constexpr int32_t DDERR_INVALIDPARAMS = static_cast<int32_t>(0x80070057u);
// From here on the high half is 0x8876, the failure bit with facility 0x876, and only the low half
// tells the errors apart. This one is 0x88760000 plus 5, which is -2005532667 as an int32_t.
inline constexpr int32_t DDERR_ALREADYINITIALIZED = static_cast<int32_t>(0x88760005u);
// The low halves in this group climb by 5 from one constant to the next, 5, 10, 15 and so on, with
// DDERR_SURFACELOST as the one exception. The constants stand in the same order as the rows of the
// table.
inline constexpr int32_t DDERR_CANNOTATTACHSURFACE = static_cast<int32_t>(0x8876000Au);
inline constexpr int32_t DDERR_CANNOTDETACHSURFACE = static_cast<int32_t>(0x8876000Fu);
inline constexpr int32_t DDERR_CURRENTLYNOTAVAIL = static_cast<int32_t>(0x88760014u);
inline constexpr int32_t DDERR_EXCEPTION = static_cast<int32_t>(0x88760019u);
inline constexpr int32_t DDERR_HEIGHTALIGN = static_cast<int32_t>(0x8876001Eu);
inline constexpr int32_t DDERR_INCOMPATIBLEPRIMARY = static_cast<int32_t>(0x88760023u);
inline constexpr int32_t DDERR_INVALIDCAPS = static_cast<int32_t>(0x88760028u);
inline constexpr int32_t DDERR_INVALIDCLIPLIST = static_cast<int32_t>(0x8876002Du);
inline constexpr int32_t DDERR_INVALIDMODE = static_cast<int32_t>(0x88760032u);
inline constexpr int32_t DDERR_INVALIDOBJECT = static_cast<int32_t>(0x88760037u);
inline constexpr int32_t DDERR_INVALIDPIXELFORMAT = static_cast<int32_t>(0x8876003Cu);
inline constexpr int32_t DDERR_INVALIDRECT = static_cast<int32_t>(0x88760041u);
inline constexpr int32_t DDERR_LOCKEDSURFACES = static_cast<int32_t>(0x88760046u);
inline constexpr int32_t DDERR_NO3D = static_cast<int32_t>(0x8876004Bu);
inline constexpr int32_t DDERR_NOALPHAHW = static_cast<int32_t>(0x88760050u);
inline constexpr int32_t DDERR_NOCLIPLIST = static_cast<int32_t>(0x88760055u);
inline constexpr int32_t DDERR_NOCOLORCONVHW = static_cast<int32_t>(0x8876005Au);
inline constexpr int32_t DDERR_NOCOOPERATIVELEVELSET = static_cast<int32_t>(0x8876005Fu);
inline constexpr int32_t DDERR_NOCOLORKEY = static_cast<int32_t>(0x88760064u);
inline constexpr int32_t DDERR_NOCOLORKEYHW = static_cast<int32_t>(0x88760069u);
inline constexpr int32_t DDERR_NOEXCLUSIVEMODE = static_cast<int32_t>(0x8876006Eu);
inline constexpr int32_t DDERR_NOFLIPHW = static_cast<int32_t>(0x88760073u);
inline constexpr int32_t DDERR_NOGDI = static_cast<int32_t>(0x88760078u);
inline constexpr int32_t DDERR_NOMIRRORHW = static_cast<int32_t>(0x8876007Du);
// Low half 130. It is a different number from D3DRMERR_NOTFOUND, 785, so the prefix matters when
// comparing a result.
inline constexpr int32_t DDERR_NOTFOUND = static_cast<int32_t>(0x88760082u);
inline constexpr int32_t DDERR_NOOVERLAYHW = static_cast<int32_t>(0x88760087u);
inline constexpr int32_t DDERR_NORASTEROPHW = static_cast<int32_t>(0x8876008Cu);
inline constexpr int32_t DDERR_NOROTATIONHW = static_cast<int32_t>(0x88760091u);
inline constexpr int32_t DDERR_NOSTRETCHHW = static_cast<int32_t>(0x88760096u);
inline constexpr int32_t DDERR_NOT4BITCOLOR = static_cast<int32_t>(0x8876009Bu);
inline constexpr int32_t DDERR_NOT4BITCOLORINDEX = static_cast<int32_t>(0x887600A0u);
inline constexpr int32_t DDERR_NOT8BITCOLOR = static_cast<int32_t>(0x887600A5u);
inline constexpr int32_t DDERR_NOTEXTUREHW = static_cast<int32_t>(0x887600AAu);
inline constexpr int32_t DDERR_NOVSYNCHW = static_cast<int32_t>(0x887600AFu);
inline constexpr int32_t DDERR_NOZBUFFERHW = static_cast<int32_t>(0x887600B4u);
inline constexpr int32_t DDERR_NOZOVERLAYHW = static_cast<int32_t>(0x887600B9u);
inline constexpr int32_t DDERR_OUTOFCAPS = static_cast<int32_t>(0x887600BEu);
// Low half 195 under facility 0x876, quite apart from DDERR_OUTOFMEMORY, which has facility 7.
// Code that wants to catch both kinds of memory shortage has to test for both values.
inline constexpr int32_t DDERR_OUTOFVIDEOMEMORY = static_cast<int32_t>(0x887600C3u);
inline constexpr int32_t DDERR_OVERLAYCANTCLIP = static_cast<int32_t>(0x887600C8u);
inline constexpr int32_t DDERR_OVERLAYCOLORKEYONLYONEACTIVE = static_cast<int32_t>(0x887600CDu);
inline constexpr int32_t DDERR_PALETTEBUSY = static_cast<int32_t>(0x887600D2u);
inline constexpr int32_t DDERR_COLORKEYNOTSET = static_cast<int32_t>(0x887600D7u);
inline constexpr int32_t DDERR_SURFACEALREADYATTACHED = static_cast<int32_t>(0x887600DCu);
inline constexpr int32_t DDERR_SURFACEALREADYDEPENDENT = static_cast<int32_t>(0x887600E1u);
inline constexpr int32_t DDERR_SURFACEBUSY = static_cast<int32_t>(0x887600E6u);
inline constexpr int32_t DDERR_SURFACEISOBSCURED = static_cast<int32_t>(0x887600EBu);
// The low half is 0x1C2, 450, which lies outside the steps of 5 around it: the line before holds
// 235 and the line after 240. Neither this list nor the table is in numeric order for that reason,
// so a binary search over the rows would miss codes.
inline constexpr int32_t DDERR_SURFACELOST = static_cast<int32_t>(0x887601C2u);
inline constexpr int32_t DDERR_SURFACENOTATTACHED = static_cast<int32_t>(0x887600F0u);
inline constexpr int32_t DDERR_TOOBIGHEIGHT = static_cast<int32_t>(0x887600F5u);
inline constexpr int32_t DDERR_TOOBIGSIZE = static_cast<int32_t>(0x887600FAu);
inline constexpr int32_t DDERR_TOOBIGWIDTH = static_cast<int32_t>(0x887600FFu);
// 0x104 is 260, one step of 5 after 0xFF, 255, in the line above; the carry into the third hex
// digit is easy to misread.
inline constexpr int32_t DDERR_UNSUPPORTEDFORMAT = static_cast<int32_t>(0x88760104u);
inline constexpr int32_t DDERR_UNSUPPORTEDMASK = static_cast<int32_t>(0x88760109u);
inline constexpr int32_t DDERR_VERTICALBLANKINPROGRESS = static_cast<int32_t>(0x8876010Eu);
// DirectDraw returns this when a blit is still under way and the caller may simply try again. It
// is non-zero like the real failures, so passing it to LogDxError writes an entry; a retry loop
// should test for it first.
inline constexpr int32_t DDERR_WASSTILLDRAWING = static_cast<int32_t>(0x88760113u);
inline constexpr int32_t DDERR_XALIGN = static_cast<int32_t>(0x88760118u);
inline constexpr int32_t DDERR_INVALIDDIRECTDRAWGUID = static_cast<int32_t>(0x8876011Du);
inline constexpr int32_t DDERR_DIRECTDRAWALREADYCREATED = static_cast<int32_t>(0x88760122u);
inline constexpr int32_t DDERR_NODIRECTDRAWHW = static_cast<int32_t>(0x88760127u);
inline constexpr int32_t DDERR_PRIMARYSURFACEALREADYEXISTS = static_cast<int32_t>(0x8876012Cu);
inline constexpr int32_t DDERR_NOEMULATION = static_cast<int32_t>(0x88760131u);
inline constexpr int32_t DDERR_REGIONTOOSMALL = static_cast<int32_t>(0x88760136u);
inline constexpr int32_t DDERR_CLIPPERISUSINGHWND = static_cast<int32_t>(0x8876013Bu);
inline constexpr int32_t DDERR_NOCLIPPERATTACHED = static_cast<int32_t>(0x88760140u);
inline constexpr int32_t DDERR_NOHWND = static_cast<int32_t>(0x88760145u);
inline constexpr int32_t DDERR_HWNDSUBCLASSED = static_cast<int32_t>(0x8876014Au);
inline constexpr int32_t DDERR_HWNDALREADYSET = static_cast<int32_t>(0x8876014Fu);
inline constexpr int32_t DDERR_NOPALETTEATTACHED = static_cast<int32_t>(0x88760154u);
inline constexpr int32_t DDERR_NOPALETTEHW = static_cast<int32_t>(0x88760159u);
inline constexpr int32_t DDERR_BLTFASTCANTCLIP = static_cast<int32_t>(0x8876015Eu);
inline constexpr int32_t DDERR_NOBLTHW = static_cast<int32_t>(0x88760163u);
inline constexpr int32_t DDERR_NODDROPSHW = static_cast<int32_t>(0x88760168u);
inline constexpr int32_t DDERR_OVERLAYNOTVISIBLE = static_cast<int32_t>(0x8876016Du);
inline constexpr int32_t DDERR_NOOVERLAYDEST = static_cast<int32_t>(0x88760172u);
inline constexpr int32_t DDERR_INVALIDPOSITION = static_cast<int32_t>(0x88760177u);
inline constexpr int32_t DDERR_NOTAOVERLAYSURFACE = static_cast<int32_t>(0x8876017Cu);
inline constexpr int32_t DDERR_EXCLUSIVEMODEALREADYSET = static_cast<int32_t>(0x88760181u);
inline constexpr int32_t DDERR_NOTFLIPPABLE = static_cast<int32_t>(0x88760186u);
inline constexpr int32_t DDERR_CANTDUPLICATE = static_cast<int32_t>(0x8876018Bu);
inline constexpr int32_t DDERR_NOTLOCKED = static_cast<int32_t>(0x88760190u);
inline constexpr int32_t DDERR_CANTCREATEDC = static_cast<int32_t>(0x88760195u);
inline constexpr int32_t DDERR_NODC = static_cast<int32_t>(0x8876019Au);
inline constexpr int32_t DDERR_WRONGMODE = static_cast<int32_t>(0x8876019Fu);
inline constexpr int32_t DDERR_IMPLICITLYCREATED = static_cast<int32_t>(0x887601A4u);
// The last of the steps of 5, with a low half of 425. The steps run from 5 to 425 without a gap.
inline constexpr int32_t DDERR_NOTPALETTIZED = static_cast<int32_t>(0x887601A9u);
// The Direct3D codes start at a low half of 700, 0x2BC, still under facility 0x876, and then rise
// by 1 for each constant. They share the 32-bit space with the DirectDraw codes, so one table and
// one lookup serve both.
inline constexpr int32_t D3DERR_BADMAJORVERSION = static_cast<int32_t>(0x887602BCu);
inline constexpr int32_t D3DERR_BADMINORVERSION = static_cast<int32_t>(0x887602BDu);
inline constexpr int32_t D3DERR_EXECUTE_CREATE_FAILED = static_cast<int32_t>(0x887602BEu);
inline constexpr int32_t D3DERR_EXECUTE_DESTROY_FAILED = static_cast<int32_t>(0x887602BFu);
inline constexpr int32_t D3DERR_EXECUTE_LOCK_FAILED = static_cast<int32_t>(0x887602C0u);
inline constexpr int32_t D3DERR_EXECUTE_UNLOCK_FAILED = static_cast<int32_t>(0x887602C1u);
inline constexpr int32_t D3DERR_EXECUTE_LOCKED = static_cast<int32_t>(0x887602C2u);
inline constexpr int32_t D3DERR_EXECUTE_NOT_LOCKED = static_cast<int32_t>(0x887602C3u);
inline constexpr int32_t D3DERR_EXECUTE_FAILED = static_cast<int32_t>(0x887602C4u);
inline constexpr int32_t D3DERR_EXECUTE_CLIPPED_FAILED = static_cast<int32_t>(0x887602C5u);
inline constexpr int32_t D3DERR_TEXTURE_NO_SUPPORT = static_cast<int32_t>(0x887602C6u);
inline constexpr int32_t D3DERR_TEXTURE_CREATE_FAILED = static_cast<int32_t>(0x887602C7u);
inline constexpr int32_t D3DERR_TEXTURE_DESTROY_FAILED = static_cast<int32_t>(0x887602C8u);
inline constexpr int32_t D3DERR_TEXTURE_LOCK_FAILED = static_cast<int32_t>(0x887602C9u);
inline constexpr int32_t D3DERR_TEXTURE_UNLOCK_FAILED = static_cast<int32_t>(0x887602CAu);
inline constexpr int32_t D3DERR_TEXTURE_LOAD_FAILED = static_cast<int32_t>(0x887602CBu);
inline constexpr int32_t D3DERR_TEXTURE_LOCKED = static_cast<int32_t>(0x887602CCu);
inline constexpr int32_t D3DERR_TEXTURE_NOT_LOCKED = static_cast<int32_t>(0x887602CDu);
inline constexpr int32_t D3DERR_MATRIX_CREATE_FAILED = static_cast<int32_t>(0x887602CEu);
inline constexpr int32_t D3DERR_MATRIX_DESTROY_FAILED = static_cast<int32_t>(0x887602CFu);
inline constexpr int32_t D3DERR_MATRIX_SETDATA_FAILED = static_cast<int32_t>(0x887602D0u);
inline constexpr int32_t D3DERR_SETVIEWPORTDATA_FAILED = static_cast<int32_t>(0x887602D1u);
inline constexpr int32_t D3DERR_MATERIAL_CREATE_FAILED = static_cast<int32_t>(0x887602D2u);
inline constexpr int32_t D3DERR_MATERIAL_DESTROY_FAILED = static_cast<int32_t>(0x887602D3u);
inline constexpr int32_t D3DERR_MATERIAL_SETDATA_FAILED = static_cast<int32_t>(0x887602D4u);
// Ends the Direct3D run at 725, 0x2D5: 26 codes from 700 on, without a gap.
inline constexpr int32_t D3DERR_LIGHT_SET_FAILED = static_cast<int32_t>(0x887602D5u);
// The retained-mode codes start at 781, 0x30D, and also rise by 1. The gap after 725 keeps the two
// runs apart, so a code belongs to one of them at most.
inline constexpr int32_t D3DRMERR_BADOBJECT = static_cast<int32_t>(0x8876030Du);
inline constexpr int32_t D3DRMERR_BADTYPE = static_cast<int32_t>(0x8876030Eu);
inline constexpr int32_t D3DRMERR_BADALLOC = static_cast<int32_t>(0x8876030Fu);
inline constexpr int32_t D3DRMERR_FACEUSED = static_cast<int32_t>(0x88760310u);
inline constexpr int32_t D3DRMERR_NOTFOUND = static_cast<int32_t>(0x88760311u);
inline constexpr int32_t D3DRMERR_NOTDONEYET = static_cast<int32_t>(0x88760312u);
// Low half 787. Unlike its neighbours, this code has a plain sentence in the table in place of its
// constant's name.
inline constexpr int32_t D3DRMERR_FILENOTFOUND = static_cast<int32_t>(0x88760313u);
inline constexpr int32_t D3DRMERR_BADFILE = static_cast<int32_t>(0x88760314u);
inline constexpr int32_t D3DRMERR_BADDEVICE = static_cast<int32_t>(0x88760315u);
inline constexpr int32_t D3DRMERR_BADVALUE = static_cast<int32_t>(0x88760316u);
// Low half 791, where D3DERR_BADMAJORVERSION has 700. The two share a name ending but not a value
// or a text.
inline constexpr int32_t D3DRMERR_BADMAJORVERSION = static_cast<int32_t>(0x88760317u);
inline constexpr int32_t D3DRMERR_BADMINORVERSION = static_cast<int32_t>(0x88760318u);
// The last of the 13 retained-mode codes, at 793. A constant added to this header also needs a row
// in kDxErrors, or DxErrorText gives the fallback text for it.
inline constexpr int32_t D3DRMERR_UNABLETOEXECUTE = static_cast<int32_t>(0x88760319u);// clang-format on

// The text of a result: "No error." for 0, "Unrecognized error value." for a code not in the table.
const char* DxErrorText(int32_t result);

// The table's codes, for tests (0 included).
size_t DxErrorTableSize();
// Gives 0 for an index at or past DxErrorTableSize, which is also the code of the first row, so a
// loop must stop by the size and not by the value.
int32_t DxErrorTableCode(size_t index);

}  // namespace kov::shell
