// Icon code point tables. The Material table follows what each index shows
// in the Phosphor pair (the names below), taking the closest Material glyph.

#include "ui/icons.h"

namespace quorin::editor::icon {

// The Phosphor pair of the program's own font files.
const int Phosphor[kIconCount] = {
    0xe248, 0xe038, 0xe036, 0xe256, 0xe236, 0xe3d0, 0xe46c, 0xe270, 0xe30c, 0xe24a,  // 0
    0xe256, 0xe2f0, 0xe464, 0xe10e, 0xe2ca, 0xe0a2, 0xe136, 0xe13c, 0xe13a, 0xe138,  // 10
    0xe3b4, 0xe4a6, 0xe1ca, 0xe4f6, 0xe182, 0xe2fa, 0xe32a, 0xe45e, 0xe0f6, 0xe4f6,  // 20
    0xe472, 0xe330, 0xe316, 0xe4c2, 0xe036, 0xe2ce, 0xe3e8, 0xe644, 0xe288, 0xe0a4,  // 30
    0xe094, 0xe266, 0xe758, 0xe6c8, 0xe310, 0xe30e, 0xe1fe, 0xe3d4, 0xe32a, 0xe2c2,  // 40
    0xe2d8, 0xe220, 0xe08e, 0xe03e, 0xe20c, 0xe478, 0xe466, 0xe6b8, 0xe1d6, 0xe094,  // 50
    0xe7ae, 0xe1da, 0xee66, 0xe2da, 0xe210, 0xe296, 0xe31a, 0xe1dc, 0xe066, 0xe05c,  // 60
    0xe6de, 0xe566, 0xe1fc, 0xe5a2, 0xe18a, 0xe1ec, 0xe602, 0xe45e, 0xe69a, 0xe6da,  // 70
    0xe224, 0xe30a, 0xe2c2, 0xe272, 0xe344, 0xe0e6, 0xe5d4, 0xe258, 0xe208, 0xeae2,  // 80
    0xe4e0, 0xe4e2, 0xe184, 0xe4f8, 0xeae8, 0xe792, 0xe1a0, 0xe464, 0xe6f0, 0xe5e4,  // 90
    0xe3a8, 0xe39c, 0xe762, 0xe6a2, 0xe1bc, 0xe236, 0xe3e2, 0xe46a, 0xe434, 0xe32e,  // 100
    0xe628, 0xe2de, 0xe466, 0xe298, 0xe652, 0xe5d2, 0xe1b4, 0xe79e, 0xe6dc, 0xebae,  // 110
    0xe838, 0xe61c, 0xe7e6, 0xe390, 0xe00c, 0xe3ee, 0xeb44, 0xe2f2, 0xe6d6, 0xec24,  // 120
    0xe1d0, 0xe1ce, 0xe2e2, 0xe154, 0xe610, 0xe198, 0xe17a, 0xe3fe, 0xe26e, 0xed0a,  // 130
    0xeb58, 0xe3d2, 0xe46e, 0xe6ce, 0xec7c, 0xe540, 0xe5cc, 0xe140, 0xe4c0, 0xeaf0,  // 140
    0xe73a, 0xe228, 0xe7f2, 0xe150, 0xe492, 0xe21e, 0xe680, 0xec5e, 0xe4aa, 0xe5de,  // 150
    0xe42a, 0xe0ce, 0xe2b2, 0xe546, 0xe750, 0xe6d0, 0xe746, 0xec8c, 0xe7c8, 0xeb0a,  // 160
    0xe5da, 0xe2dc, 0xec54, 0xe0f8, 0xe514, 0xe002, 0xe232, 0xe1cc, 0xe5b6, 0xea5e,  // 170
    0xecfe,                                                                          // 180
};

// Segoe MDL2 Assets, the Windows symbol font; no glyphs from index 60 on.
const int Mdl2[kIconCount] = {
    0xe74e, 0xe7a7, 0xe7a6, 0xe8e5, 0xe7c3, 0xe768, 0xe71a, 0xe713, 0xe721, 0xe8b7,  // 0
    0xe838, 0xe8fd, 0xe8a9, 0xe722, 0xe8b9, 0xe740, 0xe70d, 0xe70e, 0xe76c, 0xe76b,  // 10
    0xe70f, 0xe74d, 0xe8c8, 0xe711, 0xe73e, 0xe72e, 0xe921, 0xe922, 0xe923, 0xe8bb,  // 20
    0xe706, 0xe708, 0xe707, 0xe77b, 0xe72c, 0xe946, 0xe897, 0xe962, 0xe909, 0xe7c2,  // 30
    0xe7ad, 0xe71c, 0xe8f1, 0xe771, 0xe8a3, 0xe71f, 0xe712, 0xe710, 0xe738, 0xe80f,  // 40
    0xe765, 0xe890, 0xe74a, 0xe74b, 0xe8b5, 0xe8ec, 0xe81e, 0xed5e, 0xe7fc, 0xe895,  // 50
    0,      0,      0,      0,      0,      0,      0,      0,      0,      0,       // 60
    0,      0,      0,      0,      0,      0,      0,      0,      0,      0,       // 70
    0,      0,      0,      0,      0,      0,      0,      0,      0,      0,       // 80
    0,      0,      0,      0,      0,      0,      0,      0,      0,      0,       // 90
    0,      0,      0,      0,      0,      0,      0,      0,      0,      0,       // 100
    0,      0,      0,      0,      0,      0,      0,      0,      0,      0,       // 110
    0,      0,      0,      0,      0,      0,      0,      0,      0,      0,       // 120
    0,      0,      0,      0,      0,      0,      0,      0,      0,      0,       // 130
    0,      0,      0,      0,      0,      0,      0,      0,      0,      0,       // 140
    0,      0,      0,      0,      0,      0,      0,      0,      0,      0,       // 150
    0,      0,      0,      0,      0,      0,      0,      0,      0,      0,       // 160
    0,      0,      0,      0,      0,      0,      0,      0,      0,      0,       // 170
    0,                                                                               // 180
};

// Material Icons (Debian's fonts-material-design-icons-iconfont), the Linux
// system icon font: one glyph per index, chosen by what the index shows.
const int Material[kIconCount] = {
    0xe161,  // 0 floppy-disk: save
    0xe166,  // 1 arrow-counter-clockwise: undo
    0xe15a,  // 2 arrow-clockwise: redo
    0xe2c8,  // 3 folder-open: folder_open
    0xe89c,  // 4 file-plus: note_add
    0xe037,  // 5 play: play_arrow
    0xe047,  // 6 stop: stop
    0xe8b8,  // 7 gear: settings
    0xe8b6,  // 8 magnifying-glass: search
    0xe2c7,  // 9 folder: folder
    0xe2c8,  // 10 folder-open: folder_open
    0xe5d2,  // 11 list: menu
    0xe9b0,  // 12 squares-four: grid_view
    0xe412,  // 13 camera: photo_camera
    0xe3f4,  // 14 image: image
    0xf1ce,  // 15 arrows-out: open_in_full
    0xe5cf,  // 16 caret-down: expand_more
    0xe5ce,  // 17 caret-up: expand_less
    0xe5cc,  // 18 caret-right: chevron_right
    0xe5cb,  // 19 caret-left: chevron_left
    0xe3c9,  // 20 pencil-simple: edit
    0xe872,  // 21 trash: delete
    0xe14d,  // 22 copy: content_copy
    0xe5cd,  // 23 x: close
    0xe5ca,  // 24 check: check
    0xe897,  // 25 lock: lock
    0xe15b,  // 26 minus: remove
    0xe3c6,  // 27 square: crop_square
    0xe3e0,  // 28 browsers: filter_none
    0xe5cd,  // 29 x: close
    0xe518,  // 30 sun: light_mode
    0xe51c,  // 31 moon: dark_mode
    0xe55f,  // 32 map-pin: place
    0xe7fd,  // 33 user: person
    0xe5d5,  // 34 arrow-clockwise: refresh
    0xe88e,  // 35 info: info
    0xeb8b,  // 36 question-mark: question_mark
    0xe323,  // 37 mouse-simple: mouse
    0xe80b,  // 38 globe: public
    0xe89f,  // 39 arrows-out-cardinal: open_with
    0xe627,  // 40 arrows-clockwise: sync
    0xef4f,  // 41 funnel: filter_alt
    0xe02f,  // 42 books: library_books
    0xe40a,  // 43 palette: palette
    0xe8ff,  // 44 magnifying-glass-plus: zoom_in
    0xe900,  // 45 magnifying-glass-minus: zoom_out
    0xe5d3,  // 46 dots-three: more_horiz
    0xe145,  // 47 plus: add
    0xe15b,  // 48 minus: remove
    0xe88a,  // 49 house: home
    0xe312,  // 50 keyboard: keyboard
    0xe8f4,  // 51 eye: visibility
    0xe5d8,  // 52 arrow-up: arrow_upward
    0xe5db,  // 53 arrow-down: arrow_downward
    0xf090,  // 54 download-simple: download
    0xf05b,  // 55 tag: sell
    0xe53b,  // 56 stack: layers
    0xe41c,  // 57 ruler: straighten
    0xe1b3,  // 58 crosshair: gps_fixed
    0xe627,  // 59 arrows-clockwise: sync
    0xe564,  // 60 mountains: terrain
    0xe9fe,  // 61 cube: view_in_ar
    0xe9c9,  // 62 sphere: panorama_photosphere
    0xea35,  // 63 leaf: eco
    0xe798,  // 64 drop: water_drop
    0xe3ec,  // 65 grid-four: grid_on
    0xe55b,  // 66 map-trifold: map
    0xe569,  // 67 cursor: near_me
    0xe25a,  // 68 arrow-line-up: vertical_align_top
    0xe258,  // 69 arrow-line-down: vertical_align_bottom
    0xe176,  // 70 waves: waves
    0xe91c,  // 71 drop-half: opacity
    0xe5c3,  // 72 dots-nine: apps
    0xf101,  // 73 rows: table_rows
    0xef4a,  // 74 circle: circle
    0xead5,  // 75 diamond: diamond
    0xe3a2,  // 76 circle-dashed: blur_circular
    0xe3c6,  // 77 square: crop_square
    0xef52,  // 78 selection: highlight_alt
    0xea63,  // 79 tree: park
    0xe8f5,  // 80 eye-slash: visibility_off
    0xe898,  // 81 lock-simple-open: lock_open
    0xe88a,  // 82 house: home
    0xe8b9,  // 83 gear-six: settings_applications
    0xef42,  // 84 newspaper: article
    0xea19,  // 85 book-open: menu_book
    0xe869,  // 86 wrench: build
    0xe2cc,  // 87 folder-plus: create_new_folder
    0xe5d4,  // 88 dots-three-vertical: more_vert
    0xe945,  // 89 dots-six-vertical: drag_indicator
    0xe002,  // 90 warning: warning
    0xe001,  // 91 warning-circle: error_outline
    0xe86c,  // 92 check-circle: check_circle
    0xe5c9,  // 93 x-circle: cancel
    0xeb8e,  // 94 terminal-window: terminal
    0xe02c,  // 95 film-strip: movie
    0xe889,  // 96 clock-counter-clockwise: history
    0xe9b0,  // 97 squares-four: grid_view
    0xe3ae,  // 98 paint-brush: brush
    0xe6dd,  // 99 atom: bubble_chart
    0xe4eb,  // 100 person: man
    0xeacd,  // 101 path: route
    0xf06c,  // 102 robot: smart_toy
    0xe65f,  // 103 sparkle: auto_awesome
    0xe86f,  // 104 code: code
    0xe89c,  // 105 file-plus: note_add
    0xf10d,  // 106 push-pin: push_pin
    0xe838,  // 107 star: star
    0xe429,  // 108 sliders-horizontal: tune
    0xe30c,  // 109 monitor: desktop_windows
    0xe9e4,  // 110 gauge: speed
    0xea0b,  // 111 lightning: bolt
    0xe53b,  // 112 stack: layers
    0xe925,  // 113 hand: pan_tool
    0xe894,  // 114 planet: language
    0xefd8,  // 115 wind: air
    0xebdb,  // 116 cloud-rain: thunderstorm
    0xea4b,  // 117 flask: science
    0xea99,  // 118 tree-evergreen: forest
    0xf205,  // 119 plant: grass
    0xef3b,  // 120 road-horizon: add_road
    0xeffd,  // 121 door: door_front
    0xeb4f,  // 122 door-open: meeting_room
    0xe1a1,  // 123 package: inventory_2
    0xe149,  // 124 archive: archive
    0xe061,  // 125 record: fiber_manual_record
    0xe863,  // 126 circle-notch: autorenew
    0xe241,  // 127 list-bullets: format_list_bulleted
    0xe871,  // 128 layout: dashboard
    0xf114,  // 129 sidebar-simple: view_sidebar
    0xe5d0,  // 130 corners-out: fullscreen
    0xe5d1,  // 131 corners-in: fullscreen_exit
    0xe157,  // 132 link: link
    0xe6e1,  // 133 chart-line: show_chart
    0xe322,  // 134 cpu: memory
    0xe14f,  // 135 clipboard-text: content_paste
    0xe0b7,  // 136 chat-text: chat
    0xeb9b,  // 137 rocket-launch: rocket_launch
    0xea28,  // 138 game-controller: sports_esports
    0xe3dc,  // 139 cube-focus: filter_center_focus
    0xe9f4,  // 140 graph: hub
    0xe1c4,  // 141 play-circle: play_circle
    0xef71,  // 142 stop-circle: stop_circle
    0xe3c2,  // 143 bounding-box: crop_free
    0xe84d,  // 144 cube-transparent: 3d_rotation
    0xe3dd,  // 145 cloud-sun: filter_drama
    0xf076,  // 146 thermometer-simple: thermostat
    0xe5d7,  // 147 caret-up-down: unfold_more
    0xf09b,  // 148 upload-simple: upload
    0xe6b8,  // 149 export: ios_share
    0xe536,  // 150 person-simple-walk: directions_walk
    0xe01d,  // 151 faders: equalizer
    0xe3f3,  // 152 bone: healing
    0xe26b,  // 153 chart-bar: bar_chart
    0xe425,  // 154 timer: timer
    0xe239,  // 155 eraser: format_clear
    0xea52,  // 156 magnet: attractions
    0xe574,  // 157 shapes: category
    0xe156,  // 158 tray: inbox
    0xe89e,  // 159 arrow-square-out: open_in_new
    0xe9ba,  // 160 sign-out: logout
    0xe7f4,  // 161 bell: notifications
    0xe88b,  // 162 hourglass: hourglass_empty
    0xe8ec,  // 163 columns: view_column
    0xeaf6,  // 164 scales: balance
    0xeb50,  // 165 polygon: pentagon
    0xe162,  // 166 selection-all: select_all
    0xf015,  // 167 grid-nine: grid_3x3
    0xe762,  // 168 cursor-click: ads_click
    0xe262,  // 169 textbox: text_fields
    0xe069,  // 170 app-window: web_asset
    0xe0f0,  // 171 lightbulb: lightbulb
    0xf0ff,  // 172 broom: cleaning_services
    0xe41d,  // 173 cards: style
    0xf1cd,  // 174 anchor: anchor
    0xe539,  // 175 airplane: flight
    0xe2c4,  // 176 file-arrow-down: file_download
    0xe173,  // 177 copy-simple: file_copy
    0xe1c6,  // 178 sun-horizon: wb_twilight
    0xe30f,  // 179 joystick: gamepad
    0xe92c,  // 180 person-arms-spread: accessibility_new
};

// What each index shows.
const char* const Names[kIconCount] = {
    "floppy-disk",
    "arrow-counter-clockwise",
    "arrow-clockwise",
    "folder-open",
    "file-plus",
    "play",
    "stop",
    "gear",
    "magnifying-glass",
    "folder",
    "folder-open",
    "list",
    "squares-four",
    "camera",
    "image",
    "arrows-out",
    "caret-down",
    "caret-up",
    "caret-right",
    "caret-left",
    "pencil-simple",
    "trash",
    "copy",
    "x",
    "check",
    "lock",
    "minus",
    "square",
    "browsers",
    "x",
    "sun",
    "moon",
    "map-pin",
    "user",
    "arrow-clockwise",
    "info",
    "question-mark",
    "mouse-simple",
    "globe",
    "arrows-out-cardinal",
    "arrows-clockwise",
    "funnel",
    "books",
    "palette",
    "magnifying-glass-plus",
    "magnifying-glass-minus",
    "dots-three",
    "plus",
    "minus",
    "house",
    "keyboard",
    "eye",
    "arrow-up",
    "arrow-down",
    "download-simple",
    "tag",
    "stack",
    "ruler",
    "crosshair",
    "arrows-clockwise",
    "mountains",
    "cube",
    "sphere",
    "leaf",
    "drop",
    "grid-four",
    "map-trifold",
    "cursor",
    "arrow-line-up",
    "arrow-line-down",
    "waves",
    "drop-half",
    "dots-nine",
    "rows",
    "circle",
    "diamond",
    "circle-dashed",
    "square",
    "selection",
    "tree",
    "eye-slash",
    "lock-simple-open",
    "house",
    "gear-six",
    "newspaper",
    "book-open",
    "wrench",
    "folder-plus",
    "dots-three-vertical",
    "dots-six-vertical",
    "warning",
    "warning-circle",
    "check-circle",
    "x-circle",
    "terminal-window",
    "film-strip",
    "clock-counter-clockwise",
    "squares-four",
    "paint-brush",
    "atom",
    "person",
    "path",
    "robot",
    "sparkle",
    "code",
    "file-plus",
    "push-pin",
    "star",
    "sliders-horizontal",
    "monitor",
    "gauge",
    "lightning",
    "stack",
    "hand",
    "planet",
    "wind",
    "cloud-rain",
    "flask",
    "tree-evergreen",
    "plant",
    "road-horizon",
    "door",
    "door-open",
    "package",
    "archive",
    "record",
    "circle-notch",
    "list-bullets",
    "layout",
    "sidebar-simple",
    "corners-out",
    "corners-in",
    "link",
    "chart-line",
    "cpu",
    "clipboard-text",
    "chat-text",
    "rocket-launch",
    "game-controller",
    "cube-focus",
    "graph",
    "play-circle",
    "stop-circle",
    "bounding-box",
    "cube-transparent",
    "cloud-sun",
    "thermometer-simple",
    "caret-up-down",
    "upload-simple",
    "export",
    "person-simple-walk",
    "faders",
    "bone",
    "chart-bar",
    "timer",
    "eraser",
    "magnet",
    "shapes",
    "tray",
    "arrow-square-out",
    "sign-out",
    "bell",
    "hourglass",
    "columns",
    "scales",
    "polygon",
    "selection-all",
    "grid-nine",
    "cursor-click",
    "textbox",
    "app-window",
    "lightbulb",
    "broom",
    "cards",
    "anchor",
    "airplane",
    "file-arrow-down",
    "copy-simple",
    "sun-horizon",
    "joystick",
    "person-arms-spread",
};

}  // namespace quorin::editor::icon
