// What the decals ask of the decal placement editor.
#pragma once

namespace kov::objects {


}  // namespace kov::objects
