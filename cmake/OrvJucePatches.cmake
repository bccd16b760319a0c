# Copies of two of Debian's framework modules with our own small fixes, made at configure time
# from the installed package, so the framework still comes from Debian and only the patched
# lines are ours.
#
# juce_audio_processors: the VST3 client copies a channel map holding a vector for every bus on
# every block, an allocation and a free on the audio thread.
# juce_audio_plugin_client: the VST3 client handed the host a restart request from within the
# host's own call into the plug-in (a program the host chose), where Ardour, which holds a lock
# around that call and takes it again for the request, hangs for good; and from a thread of its
# own otherwise, which the framework's hosting keeps and runs later, on an instance it may have
# deleted meanwhile. A request made within a host's call now reaches the host as that call is
# about to return, on the host's thread; Ardour (known by the name it gives) hears once the call
# has returned, from a thread the client keeps for its notices. A request made outside the host's
# calls goes out at once: through the host's run loop while an editor has lent it, from the notice
# thread otherwise (the plug-in's own message thread never calls the host), so a latency the audio
# thread settles reaches a host that only plays within a block or two, and the plug-in is told
# when the host has it. A restore sends no notice: the hosts read the values after it. An offline
# block's call tells its latency as it returns, so a render hears of it with the block that
# carries it; and a host re-activating the plug-in within that notice no longer has it prepared
# again (its signal started over). Once the host has let go of its handler (or terminated the
# controller), no notice reaches that handler: a notice finds the handler and is counted as in the
# host's hands under the one lock letting go takes, so one on its way is dropped, and letting go
# returns once a notice already inside the host on another thread has come out (quitting never
# waits for one). When and on which thread a request reaches the host (and the one reread a host
# that caches its writes is asked for after a notice) is the product's own HostNotices: the patch
# only forwards the framework's calls to it.
# juce_audio_plugin_client: the LV2 client rewrites the plug-in's bypass parameter from the
# host's enabled port on every block, so the plug-in's own bypass does nothing and the host is
# sent the parameter on every block; and its description files the plug-in under no class and
# writes empty maker's addresses, which hosts read as the file's own path.
# juce_audio_plugin_client also: the LV2 client leaves a host's patch:Get unanswered, so the host's
# controls start from the description's defaults instead of the plug-in's values; and it wrote
# events into the host's event buffer until the buffer was full, the last one cut in half; and
# it declared choices and switches as ranges of floats, which hosts automate as continuous values;
# and after a preset load it sent every value twice, as a change and again as an answer. Values a
# restore or a program changed now go to the host with the next block (they used to wait for the
# processor's own notices, then a tenth of a second more), and the first question a host asks
# after a restore, or after a new instance's first block told it every value, whenever it comes,
# is answered with those alone, so the host hears each value once and no value it already has
# again.
# juce_audio_plugin_client also: the LV2 client refused to start in a host that declares its
# block lengths at another size than 4 bytes (Audacity 3.2), gives none, or promises no bound
# (lv2file), and prepared for whatever maximum the host named (Audacity's 1,048,576 frames, tens
# of megabytes an instance); it now reads the options by their type, prepares for a bounded block
# and plays a longer one in pieces. Its latency port held the latency only after a first block,
# so a host reading it at activation (Audacity) rendered late by it; it is written as the port is
# connected and at activation. Its preset list published every program, the empty user slots
# too, which a pick leaves as it was; it publishes only the programs the processor takes.
# juce_audio_plugin_client and juce_audio_processors also: the LV2 client read each event of the
# host's sequence through the event's type, which asks for 8-byte alignment, and 8-byte values as
# if aligned to their size, while Ardour's buffers are aligned to 4 bytes; it now copies an
# event's header out and reads every number by its bytes. And it tells the processor when a
# restore begins and ends (a restore while the audio runs is one change for it), writes the
# latency port with the latency the block went by, read as the processor shares it, and refuses
# a program given as a boolean or naming an empty user slot.
# juce_audio_plugin_client also: freeing an LV2 instance destroyed its parameter storage before
# its processor, so a notice of the processor's running on the message thread meanwhile wrote into
# freed memory; the processor now goes first, its notices over, and the VST3 controller waits for
# a notice under way as it stops listening.
# juce_audio_plugin_client also: the VST3 client offered choices as plain stepped ranges, not as
# lists of their texts; a list's plain values are now the indices of its texts, so a host that
# takes a lane's range from the plain values steps through whole numbers.
# juce_gui_basics: a Linux window runs its frame timer at the screen's rate (100 Hz where the
# display names none) for as long as it exists, so an idle window wakes the process a few hundred
# times a second; with the fix the timer stops while there is nothing to paint (after a slow tick
# that lets the back buffer go), and a repaint or a frame listener starts it again.
# juce_gui_basics also: a fixed-size window replaced its size limits with its size alone in its X
# size hints, so a host embedding it kept reading its first size as the smallest and natural one
# and never let it shrink; the hints now give the size of the moment as all three.
# juce_gui_basics also: while anything listens to the whole desktop (every text field does, for
# good), the framework polls the pointer ten times a second, fifty once it has moved, and a
# tooltip window polls it eight times a second wherever it is; an idle window woke the process
# about forty times a second for them. The desktop's poll now slows to once a second while the
# pointer rests, and a tooltip window rests while the pointer is over none of the windows, or
# rests over one with no tip left to show or hide.
# juce_events: the timer thread wakes at least ten times a second, timers due or not; it now
# sleeps until its first timer falls due (a second at most). Stopped as the plug-in's last
# instance goes, it was given 4 s and then cancelled, and a cancelled thread aborts the host's
# process: it is now waited for until it ends, which it does as soon as it can run.
# juce_events and juce_audio_plugin_client: a plug-in's own message thread (the one it runs while
# no editor has lent it the host's loop: always in a session with no window open) looked for
# messages every millisecond, some 600 wake-ups a second for as long as the plug-in was loaded; it
# now sleeps until a message is posted, the X connection or another watched descriptor has
# something to read, or it is told to stop. The LV2 client takes the thread from the patched
# copy as well (orv_use_patched_juce on its target).
# juce_audio_plugin_client also: the plug-in's own message thread opens the X display as it
# starts, with no time limit, and stopping it (the last instance freed, a host lending its loop)
# waited for it: a display that accepts the connection and never answers held the host's thread
# for good. A thread still opening the display is now handed over (AbandonedThreads: the library
# stays loaded) and holds the framework up until it is out and has ended; the next instance starts
# a thread of its own. Making an instance no longer waits for the display to open either.
# juce_events also: a thread taking the message thread's lock could see the message thread's
# handover flags and go on before the message thread had finished signalling it; a caller that
# released and destroyed its lock at once left the message thread signalling an event that no
# longer existed (a hang at a plug-in's teardown). The caller now waits for the message thread to
# let go of its lock object before it takes the lock.
# juce_events also: every plug-in instance (and editor) holds a count of the framework's users,
# a plain number that two threads making or freeing instances at once could lose; one lost made
# the framework end (its message manager and singletons deleted) under a living instance. The
# count and the start or end it leads to are now one step under a lock.
# juce_audio_plugin_client also: every instance made wrote the process-wide "loaded as" format,
# so two made at once wrote it while the other read it; only the first writes it now, under a
# lock that orders the others after it.
# juce_audio_devices: choosing a device type opened the devices the type had when the application
# started, so JACK chosen after its server started opened nothing ("<< none >>" in the settings,
# no port connected); the type now looks for its devices again when it is chosen.
# juce_audio_devices also: the JACK device counted its active channels right after wiring its
# ports, before the server's next cycle shows the connections; on a loaded machine it counted none
# and stayed silent for good. It now waits (two seconds at most) until the ports it wired show as
# connected, and counts again for a while after each connection notice.
# juce_gui_extra: the Linux window a host embeds a plug-in's window in (the framework's VST3 and
# LV2 hosting use it) queued its own resize on a notice that the plug-in's window changed size,
# and ran it on a component the host may have deleted meanwhile (a host closing the window right
# after the plug-in resized it); the queued resize now finds the component gone and does nothing.
# Only the framework's hosting uses this window: our tests host the plug-in with it.
# juce_core: a helper program (the desktop's scale and theme queries, the file chooser's
# dialog) was started with fork(), which makes every page of the host copy-on-write, so its
# audio thread faults on its next writes; posix_spawn shares the memory until the program runs.
# juce_audio_plugin_client also: the VST3 factory kept the host context it was last given, which the
# framework's hosting gives per instance with work queued for it; the context outlived its instance
# and ran that work on it once freed. An instance going now makes the factory let go of its context.
find_program(ORV_PATCH_PROGRAM patch REQUIRED)

set(ORV_PATCHED_JUCE_DIR "${CMAKE_BINARY_DIR}/juce-patched")
set(orv_juce_patched_modules juce_audio_processors juce_audio_plugin_client juce_gui_basics juce_core juce_events
                             juce_audio_devices juce_gui_extra)
set(orv_juce_patches
    "${PROJECT_SOURCE_DIR}/cmake/patches/juce-vst3-channel-mapping.patch"
    "${PROJECT_SOURCE_DIR}/cmake/patches/juce-lv2-bypass.patch"
    "${PROJECT_SOURCE_DIR}/cmake/patches/juce-lv2-description.patch"
    "${PROJECT_SOURCE_DIR}/cmake/patches/juce-lv2-patch-get.patch"
    "${PROJECT_SOURCE_DIR}/cmake/patches/juce-lv2-event-room.patch"
    "${PROJECT_SOURCE_DIR}/cmake/patches/juce-lv2-stepped-values.patch"
    "${PROJECT_SOURCE_DIR}/cmake/patches/juce-lv2-values-once.patch"
    "${PROJECT_SOURCE_DIR}/cmake/patches/juce-lv2-block-length.patch"
    "${PROJECT_SOURCE_DIR}/cmake/patches/juce-lv2-latency-port.patch"
    "${PROJECT_SOURCE_DIR}/cmake/patches/juce-lv2-published-presets.patch"
    "${PROJECT_SOURCE_DIR}/cmake/patches/juce-lv2-thread-safe-restore.patch"
    "${PROJECT_SOURCE_DIR}/cmake/patches/juce-lv2-program-type.patch"
    "${PROJECT_SOURCE_DIR}/cmake/patches/juce-lv2-unaligned-events.patch"
    "${PROJECT_SOURCE_DIR}/cmake/patches/juce-lv2-restore-hand-over.patch"
    "${PROJECT_SOURCE_DIR}/cmake/patches/juce-linux-idle-frames.patch"
    "${PROJECT_SOURCE_DIR}/cmake/patches/juce-linux-embedded-size-hints.patch"
    "${PROJECT_SOURCE_DIR}/cmake/patches/juce-idle-pointer-watch.patch"
    "${PROJECT_SOURCE_DIR}/cmake/patches/juce-timer-thread-sleep.patch"
    "${PROJECT_SOURCE_DIR}/cmake/patches/juce-timer-thread-stop.patch"
    "${PROJECT_SOURCE_DIR}/cmake/patches/juce-linux-message-thread-wait.patch"
    "${PROJECT_SOURCE_DIR}/cmake/patches/juce-posix-spawn.patch"
    "${PROJECT_SOURCE_DIR}/cmake/patches/juce-vst3-restart-thread.patch"
    "${PROJECT_SOURCE_DIR}/cmake/patches/juce-vst3-list-parameters.patch"
    "${PROJECT_SOURCE_DIR}/cmake/patches/juce-device-type-rescan.patch"
    "${PROJECT_SOURCE_DIR}/cmake/patches/juce-jack-connections.patch"
    "${PROJECT_SOURCE_DIR}/cmake/patches/juce-linux-xembed-queued-resize.patch"
    "${PROJECT_SOURCE_DIR}/cmake/patches/juce-message-manager-lock-handover.patch"
    "${PROJECT_SOURCE_DIR}/cmake/patches/juce-scoped-initialiser-threads.patch"
    "${PROJECT_SOURCE_DIR}/cmake/patches/juce-create-instances-threads.patch"
    "${PROJECT_SOURCE_DIR}/cmake/patches/juce-notices-before-teardown.patch"
    "${PROJECT_SOURCE_DIR}/cmake/patches/juce-linux-message-thread-hand-off.patch"
    "${PROJECT_SOURCE_DIR}/cmake/patches/juce-vst3-factory-host-context.patch")
set(orv_juce_patched_sources
    juce_audio_processors/format_types/juce_VST3Common.h
    juce_audio_plugin_client/LV2/juce_LV2_Client.cpp
    juce_audio_processors/format_types/juce_LV2Common.h
    juce_gui_basics/native/juce_linux_Windowing.cpp
    juce_gui_basics/native/x11/juce_linux_XWindowSystem.cpp
    juce_gui_basics/desktop/juce_Desktop.cpp
    juce_gui_basics/windows/juce_TooltipWindow.h
    juce_gui_basics/windows/juce_TooltipWindow.cpp
    juce_gui_basics/windows/juce_VBlankAttachement.cpp
    juce_events/timers/juce_Timer.cpp
    juce_events/native/juce_linux_Messaging.cpp
    juce_audio_plugin_client/utility/juce_LinuxMessageThread.h
    juce_core/juce_core.cpp
    juce_core/native/juce_posix_SharedCode.h
    juce_audio_plugin_client/VST3/juce_VST3_Wrapper.cpp
    juce_audio_devices/audio_io/juce_AudioDeviceManager.cpp
    juce_audio_devices/native/juce_linux_JackAudio.cpp
    juce_gui_extra/native/juce_linux_XEmbedComponent.cpp
    juce_events/messages/juce_MessageManager.cpp
    juce_audio_plugin_client/utility/juce_CreatePluginFilter.h)
set(orv_patch_stamp "${ORV_PATCHED_JUCE_DIR}/.applied")

# Redo the copy when a patch or any file of the copied modules changes. Patches apply exactly
# (no fuzz): a hunk whose context has moved stops the configure step instead of landing elsewhere.
set(orv_patch_key "${JUCE_MODULES_DIR}")
foreach(patch_file IN LISTS orv_juce_patches)
    file(SHA256 "${patch_file}" patch_hash)
    string(APPEND orv_patch_key ";${patch_hash}")
endforeach()
foreach(source_file IN LISTS orv_juce_patched_sources)
    file(SHA256 "${JUCE_MODULES_DIR}/${source_file}" source_hash)
    string(APPEND orv_patch_key ";${source_hash}")
endforeach()
# Every file of the copied modules counts, not only the patched ones: an update of the installed
# framework that touches any of them must not leave the copy at the old version while the rest of
# the framework moves on. A changed file also runs configure again.
foreach(module IN LISTS orv_juce_patched_modules)
    file(GLOB_RECURSE module_files LIST_DIRECTORIES false "${JUCE_MODULES_DIR}/${module}/*")
    list(SORT module_files)
    set(module_listing "")
    foreach(module_file IN LISTS module_files)
        file(SHA256 "${module_file}" module_file_hash)
        string(APPEND module_listing "${module_file} ${module_file_hash}\n")
    endforeach()
    string(SHA256 module_hash "${module_listing}")
    string(APPEND orv_patch_key ";${module}:${module_hash}")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${module_files})
endforeach()

set(orv_patch_done "")
if(EXISTS "${orv_patch_stamp}")
    file(READ "${orv_patch_stamp}" orv_patch_done)
endif()

if(NOT orv_patch_done STREQUAL orv_patch_key)
    file(REMOVE_RECURSE "${ORV_PATCHED_JUCE_DIR}")
    file(MAKE_DIRECTORY "${ORV_PATCHED_JUCE_DIR}")
    foreach(module IN LISTS orv_juce_patched_modules)
        file(COPY "${JUCE_MODULES_DIR}/${module}" DESTINATION "${ORV_PATCHED_JUCE_DIR}")
    endforeach()
    foreach(patch_file IN LISTS orv_juce_patches)
        execute_process(
            COMMAND "${ORV_PATCH_PROGRAM}" -p1 --forward --batch --fuzz=0 -d "${ORV_PATCHED_JUCE_DIR}" -i "${patch_file}"
            RESULT_VARIABLE patch_result
            OUTPUT_VARIABLE patch_output
            ERROR_VARIABLE patch_output)
        if(NOT patch_result EQUAL 0)
            message(FATAL_ERROR "The framework patch ${patch_file} does not apply to ${JUCE_MODULES_DIR}:\n${patch_output}")
        endif()
    endforeach()
    file(WRITE "${orv_patch_stamp}" "${orv_patch_key}")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${orv_juce_patches})

# Puts the patched module before Debian's on a target's include path. Only the module's headers
# are taken from the copy; its sources are compiled once, from Debian's files, in orv_juce, and
# the patched lines are in an inline template that the VST3 client alone instantiates.
function(orv_use_patched_juce target)
    target_include_directories(${target} BEFORE PRIVATE "${ORV_PATCHED_JUCE_DIR}")
endfunction()

# A framework library that hands one of Debian's module sources to its users hands out the
# patched copy of that file instead. Configure stops when the library no longer lists the file,
# rather than quietly building Debian's unpatched code.
function(orv_swap_in_patched_source library module_source)
    set(debian_source "${JUCE_MODULES_DIR}/${module_source}")
    set(patched_source "${ORV_PATCHED_JUCE_DIR}/${module_source}")
    get_target_property(sources ${library} INTERFACE_SOURCES)
    list(FIND sources "${debian_source}" position)
    if(position EQUAL -1)
        message(FATAL_ERROR "${library} no longer lists ${debian_source}; "
                            "the patched copy cannot take its place.")
    endif()
    list(REMOVE_AT sources ${position})
    list(INSERT sources ${position} "${patched_source}")
    set_property(TARGET ${library} PROPERTY INTERFACE_SOURCES "${sources}")
endfunction()

# The LV2 client is one source file of the plug-in client module, which the framework's LV2
# wrapper library hands to the LV2 plug-in target (its only user). The patched client walks its
# event input with a header of ours (processor/Lv2EventSequence.h), which a fuzz target shares.
function(orv_use_patched_lv2_client)
    orv_swap_in_patched_source(juce_audio_plugin_client_LV2
                               juce_audio_plugin_client/juce_audio_plugin_client_LV2.cpp)
    target_include_directories(juce_audio_plugin_client_LV2 INTERFACE "${PROJECT_SOURCE_DIR}/src")
endfunction()

# The VST3 client likewise, for the VST3 plug-in target.
function(orv_use_patched_vst3_client)
    orv_swap_in_patched_source(juce_audio_plugin_client_VST3
                               juce_audio_plugin_client/juce_audio_plugin_client_VST3.cpp)
endfunction()

# The Linux window code is part of the GUI module's one source file, which every user of the
# module compiles.
orv_swap_in_patched_source(juce_gui_basics juce_gui_basics/juce_gui_basics.cpp)

# Helper programs are started from the core module's one source file, which every user of the
# module compiles.
orv_swap_in_patched_source(juce_core juce_core/juce_core.cpp)

# The timer thread likewise lives in the events module's one source file, and so does the wait of
# a plug-in's own message thread.
orv_swap_in_patched_source(juce_events juce_events/juce_events.cpp)

# The window a host embeds a plug-in's window in is part of the extra GUI module's one source file,
# which every user of the module compiles.
orv_swap_in_patched_source(juce_gui_extra juce_gui_extra/juce_gui_extra.cpp)

# Choosing a device type is part of the device module's one source file, which every user of the
# module compiles.
orv_swap_in_patched_source(juce_audio_devices juce_audio_devices/juce_audio_devices.cpp)
