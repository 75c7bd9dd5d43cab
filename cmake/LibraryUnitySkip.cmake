# Library files that a unity-built library compiles on their own: each
# defines a file-local name (a constant, a helper, a macro) that another file
# of its library defines too. A file that joins a library with such a name
# either takes a name of its own or joins this list. Files with compile
# options of their own (pixel/box_kernels_avx512.cpp) join it too, as a
# batch would not take them.
set(ENGINE_LIBRARY_UNITY_SKIP
  data/csv_read.cpp
  data/csv_read_binary.cpp
  data/csv_read_number.cpp
  data/psd_reader.cpp
  data/seal_stream.cpp
  data/secure_bf.cpp
  data/sig_file.cpp
  data/stream_mng_path.cpp
  device/display/klib_display_dx9.cpp
  device/display/klib_multi_rects.cpp
  device/display/present_plan.cpp
  device/sound/pcm_decoder_ogg.cpp
  device/window/menubar_description.cpp
  game/app_main.cpp
  game/game_run.cpp
  game/system_menu.cpp
  game/title_intro.cpp
  game/title_menu.cpp
  game/title_sprites.cpp
  game/title_waits.cpp
  game/window_menu.cpp
  game/window_menu_commands.cpp
  game/window_menu_slots.cpp
  image/blt_rows_sse2.cpp
  image/bmp_loader.cpp
  image/jgx_saver.cpp
  image/overlay_blt.cpp
  image/pgx_format.cpp
  image/pgx_saver.cpp
  pixel/affine_twins.cpp
  pixel/arithmetic_kernels.cpp
  pixel/box_kernels_avx512.cpp
  pixel/box_kernels_sse.cpp
  pixel/layer_twins.cpp
  pixel/mask_fill_kernels.cpp
  pixel/pixel_view_adjust.cpp
  pixel/premul_over_twins.cpp
  pixel/scaled_kernels.cpp
  pixel/stretch_blt_driver.cpp
  pixel/stretch_kernels_sse.cpp
  sprite/font/klib_font.cpp
  sprite/font/klib_font_maker.cpp
  sprite/picture/frame_image.cpp
  sprite/picture/stx_file.cpp
  sprite/picture/stx_sprite.cpp
  sprite/text/text_attrib.cpp
  sprite/text/text_sprite_render.cpp
)
