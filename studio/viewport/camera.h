#pragma once
// The map view's camera and the saved views of a map.

#include "studio/camera_bookmarks.h"
#include "studio/viewport_camera.h"
