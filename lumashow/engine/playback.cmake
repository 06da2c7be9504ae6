# Sound output, video display window and the playback engine (Windows only),
# with their tests. Included from this folder's CMakeLists.txt.
if(WIN32)
    add_library(lumashow_playback STATIC
        kept_surface.cpp
        scroll_text.cpp
        sound_player.cpp
        video_wnd.cpp
        play_engine.cpp
        silent_sound_buffer.cpp)
    target_link_libraries(lumashow_playback PUBLIC lumashow_engine lumashow_skin lumashow_lang clipdeck_framework
        dsound dxguid winmm comctl32 gdi32 user32)
endif()

if(WIN32 AND CLIPDECK_TESTS AND TARGET vidsrc AND TARGET vidpack)
    # Plays movies made with the encoder library through the real decoder
    # library, with sound on DirectSound (PulseAudio null sink under Wine) and
    # a test dialog hosting the video window.
    clipdeck_add_gtest(playback_test
        SOURCES tests/playback_test.cpp tests/playback_timing_test.cpp tests/playback_fixture.cpp tests/test_folder.cpp tests/playback_test.rc
        LIBS lumashow_playback lumashow_test_movies lumashow_test_support WINDOWS_ONLY TIMEOUT 240)
    target_include_directories(playback_test PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/.. ${CMAKE_CURRENT_SOURCE_DIR}/tests)
    add_dependencies(playback_test vidsrc vidsrc_noseek skinart_xpstyle fake_vidsrc)
    # Its host dialog comes up on the shared display: see shared_desktop in
    # lumashow/controls/tests.
    set_tests_properties(playback_test PROPERTIES RESOURCE_LOCK shared_desktop)
endif()

if(WIN32 AND CLIPDECK_TESTS AND TARGET playback_test)
    # Long skips need the decoder without its skip, and a process stays with
    # the first vidsrc.dll it loads: this test runs in a process of its own.
    add_test(NAME playback_long_skips_test
        COMMAND playback_test --gtest_filter=PlaybackTimingTest.SeeksAndStopDuringLongSkipsReturnAtOnce)
    set_tests_properties(playback_long_skips_test PROPERTIES TIMEOUT 60 RESOURCE_LOCK shared_desktop)
    # Playback when DirectSound has no device: the same program with Wine's
    # audio drivers disabled.
    add_test(NAME playback_no_sound_device_test
        COMMAND playback_test --gtest_filter=PlaybackTest.NoSoundDevicePlaysPicturesFromTheSystemClock)
    set_tests_properties(playback_no_sound_device_test PROPERTIES TIMEOUT 60 RESOURCE_LOCK shared_desktop
        ENVIRONMENT "CLIPDECK_NO_SOUND_DEVICE=1;WINEDLLOVERRIDES=winepulse.drv,winealsa.drv,wineoss.drv,winecoreaudio.drv=d")
endif()
