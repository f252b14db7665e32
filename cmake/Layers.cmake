# The folders of the program and what each may use, lowest first. Read by the
# build (one static library per folder, linked to what it USES) and by
# CheckLayers.cmake (run by ctest), which fails on any include this table
# does not allow.
#
#   obscurio_layer(NAME LEVEL n [USES folder...] [PEER folder] [TEST_USES folder...]
#                  [INTERNAL header...])
#
# A folder uses only folders of a lower level, so no two folders can include
# each other; the one exception is a PEER of the same level (the window's two
# halves, app and ui). Tests in tests/NAME may use NAME, what it USES, and
# TEST_USES: folders a test borrows as an instrument (loading a photo to
# search it, scanning a saved copy again). INTERNAL headers are the folder's own:
# only its files and its tests include them.

set(OBSCURIO_LAYERS "")
macro(obscurio_layer name)
  cmake_parse_arguments(_layer "" "LEVEL;PEER" "USES;TEST_USES;INTERNAL" ${ARGN})
  list(APPEND OBSCURIO_LAYERS ${name})
  set(OBSCURIO_LAYER_${name}_LEVEL ${_layer_LEVEL})
  set(OBSCURIO_LAYER_${name}_USES ${_layer_USES})
  set(OBSCURIO_LAYER_${name}_PEER ${_layer_PEER})
  set(OBSCURIO_LAYER_${name}_TEST_USES ${_layer_TEST_USES})
  set(OBSCURIO_LAYER_${name}_INTERNAL ${_layer_INTERNAL})
endmacro()

# Shared records, sentences and small helpers; the files compiled in.
obscurio_layer(base    LEVEL 0)
obscurio_layer(assets  LEVEL 0)
# The stages: each knows the base and nothing of the others.
obscurio_layer(detect  LEVEL 1 USES base assets TEST_USES media)
obscurio_layer(track   LEVEL 1 USES base)
obscurio_layer(effects LEVEL 1 USES base)
obscurio_layer(media   LEVEL 1 USES base
  INTERNAL reader_state.h reader_samples.h timed_sample.h ffmpeg_source.h picture_conversion.h track_timeline.h
           video_colour.h ffmpeg_sink.h copy_settings.h nal_reference.h)
# The jobs, which tie the stages together.
obscurio_layer(scan    LEVEL 2 USES base detect track media TEST_USES save)
obscurio_layer(save    LEVEL 2 USES base detect track effects media TEST_USES follow)
obscurio_layer(follow  LEVEL 2 USES base track media TEST_USES scan)
obscurio_layer(ping    LEVEL 2 USES base)
# The window and the command-line tool. The window's two halves are peers:
# app/ holds its record and every verb, ui/ draws and calls those verbs, and
# app/'s frame loop calls ui/ to draw; file by file the calls still go one way
# (OBSCURIO_ONE_WAY below).
obscurio_layer(app     LEVEL 3 USES base effects media track scan save follow ping ui PEER ui)
obscurio_layer(ui      LEVEL 3 USES base assets track ping app PEER app)
obscurio_layer(cli     LEVEL 3 USES base detect media scan save)

# Folders whose files call one another one way only: no circle of includes
# among their units (a header with the .cpp of its name), within a folder or
# across them. The layers test checks it. (detect/ is not listed yet: its
# picture search and its turned search call each other.)
set(OBSCURIO_ONE_WAY base assets track effects media scan save follow ping app ui cli)

# Top-level folders that hold code but are not part of the program's layers.
set(OBSCURIO_NOT_LAYERS bench fuzz tests tools scripts cmake)
