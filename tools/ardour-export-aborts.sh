#!/usr/bin/env bash
# Counts how often headless Ardour 7 (Debian's ardour package, its Lua session
# tool and Dummy backend) aborts while exporting two seconds of a track, with a
# published copy of plugcase.so on the track or with no plug-in at all. Not
# part of CI: Ardour is no dependency of this project. Run it by hand when a
# host's export crash is blamed on the plug-in.
#
#   bash tools/ardour-export-aborts.sh [options]
#     --plugcase FILE   the library to publish (build/plugcase.so)
#     --effect NAME     a factory effect to publish and insert, e.g. "Brickwall Limiter";
#                       "none" exports the bare track (default)
#     --third-party F   insert this LXVST file instead (e.g. /usr/lib/vst/MaFreeverb-vst.so)
#     --set V,V,...     normalised values for the inserted plug-in's first parameters
#     --rename OLD=NEW  publish the effect with its parameter OLD renamed NEW, in
#                       whatever bytes NEW holds (its row, panel and presets, as a
#                       file edited elsewhere leaves it), e.g. --rename Time=$'Tim\xE9'
#                       (Latin-1), Time=$'Tim\xC3\xA9' (UTF-8), Time=$'Tim\xEF\xBF\xBE'
#                       (U+FFFE); --runs 1 then shows whether Ardour takes the
#                       effect at all: a name it cannot read aborts it as it inserts
#                       the plug-in ("terminate called ..."), before the export. Run
#                       it with ARDOUR_FPU_FLAGS=95 (below) to leave the export's own
#                       abort out of the count
#     --pdc MODE        the published plug-in's delay compensation, written into its
#                       machine.conf beside the session rate: off (vstPdcActive=0,
#                       vstPdcStatic=0), dynamic (1, 0) or static (1, 1); without it
#                       the plug-in runs with its defaults (dynamic)
#     --rate HZ         session rate (48000)      --block N   engine block (8192)
#     --runs N          exports to run (20)
#     --format F        wav: 16-bit WAV at the session rate, shaped dither (default);
#                       cd: Ardour's CD preset (44.1 kHz, normalised)
#     --malloc-check    run Ardour with glibc's checking allocator: the abort then comes
#                       where the block whose end was overwritten is freed; a core file is
#                       kept in the run's folder (where the system writes cores beside the
#                       program: core_pattern "core")
#     --keep DIR        work in DIR and keep it (logs, cores); else a temporary folder
#
# Each run's exit status and glibc's message are printed; the last line says how
# many of the runs failed. Needs: apt-get install ardour sox.
#
# On a processor with AVX-512, Debian's Ardour 7.3 mixes each export channel's
# delay line into its 8192-sample buffer with x86_avx512f_mix_buffers_no_gain,
# whose head loop takes 8 or 4 samples at a time without looking at how many
# are left: when the two buffers lie 32 bytes apart modulo 64 (16 and 48), it
# writes 16 bytes past the channel's buffer and glibc aborts when the export
# ends. Where the allocator put the two buffers decides it, so anything that
# changes the heap before the export (a plug-in, its settings) changes the
# rate. ARDOUR_FPU_FLAGS=95 in the environment keeps Ardour to its AVX
# routines: a control run without that fault. Third-party plug-ins move it
# the same way (LSP's Trigger MIDI Stereo in every export, its sidechain
# gates and dynamics processors in most), and some LSP plug-ins (Delay
# Compensator, Sampler) crash this export on their own, with either routine:
# count a plug-in's aborts with and without the control before blaming the
# plug-in or Ardour.
set -u
plugcase=build/plugcase.so
effect=none
third=""
values=""
rename=""
pdc=""
rate=48000
block=8192
runs=20
format=wav
mcheck=0
keep=""
while [ $# -gt 0 ]; do
  case "$1" in
    --plugcase) plugcase="$2"; shift 2 ;;
    --effect) effect="$2"; shift 2 ;;
    --third-party) third="$2"; shift 2 ;;
    --set) values="$2"; shift 2 ;;
    --rename) rename="$2"; shift 2 ;;
    --pdc) pdc="$2"; shift 2 ;;
    --rate) rate="$2"; shift 2 ;;
    --block) block="$2"; shift 2 ;;
    --runs) runs="$2"; shift 2 ;;
    --format) format="$2"; shift 2 ;;
    --malloc-check) mcheck=1; shift ;;
    --keep) keep="$2"; shift 2 ;;
    *) echo "ardour-export-aborts: unknown option $1"; exit 2 ;;
  esac
done

lua=/usr/lib/ardour7/luasession
scanner=/usr/lib/ardour7/ardour-vst-scanner
[ -x "$lua" ] || { echo "ardour-export-aborts: Ardour 7 is missing (apt-get install ardour)"; exit 2; }
here="$(cd "$(dirname "$0")/.." && pwd)"
case "$format" in
  wav) preset=75969a1c-3133-4694-864b-a1fa50e43348 ;;
  cd) preset=df340c53-88b5-4342-a1c8-58e0704872ea ;;
  *) echo "ardour-export-aborts: --format is wav or cd"; exit 2 ;;
esac
case "$pdc" in
  "") ;;
  off) pdcActive=0; pdcStatic=0 ;;
  dynamic) pdcActive=1; pdcStatic=0 ;;
  static) pdcActive=1; pdcStatic=1 ;;
  *) echo "ardour-export-aborts: --pdc is off, dynamic or static"; exit 2 ;;
esac

if [ -n "$keep" ]; then work="$keep"; mkdir -p "$work"; else
  work="$(mktemp -d /tmp/ardour-export-XXXXXX)"; trap 'rm -rf "$work"' EXIT
fi
work="$(cd "$work" && pwd)"

# Ardour's environment (as its wrapper scripts set it), with a home and
# configuration of the sandbox's own; our plug-in reads its settings there too.
export LD_LIBRARY_PATH=/usr/lib/ardour7 ARDOUR_DATA_PATH=/usr/share/ardour7 ARDOUR_CONFIG_PATH=/etc/ardour7
export ARDOUR_DLL_PATH=/usr/lib/ardour7 VAMP_PATH=/usr/lib/ardour7/vamp
export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache"
unset DISPLAY
mkdir -p "$HOME" "$work/vst" "$XDG_CONFIG_HOME/ardour7" "$XDG_CONFIG_HOME/Orbenic/Sonadrix 2"

# The published copy: the library under the effect's name, and the record
# the plug-in looks its effect up in (as the workbench's publishing writes it).
plugin=""
if [ -n "$third" ]; then
  cp "$third" "$work/vst/"
  plugin=third-party
elif [ "$effect" != none ]; then
  pub="$(find "$here/data/install/Factory Effects" -name "$effect.pub" | head -1)"
  [ -n "$pub" ] || { echo "ardour-export-aborts: no factory effect named $effect"; exit 2; }
  [ -f "$plugcase" ] || { echo "ardour-export-aborts: no $plugcase (build the plugcase target)"; exit 2; }
  cp -r "$here/data/install" "$work/install"
  if [ -n "$rename" ]; then
    case "$rename" in *=*) ;; *) echo "ardour-export-aborts: --rename is OLD=NEW"; exit 2 ;; esac
    # A field of its own: between bars, or first on a preset's line.
    copy="$work/install${pub#"$here/data/install"}"
    OLD="${rename%%=*}" NEW="${rename#*=}" perl -pe \
      'BEGIN { $o = $ENV{OLD}; $n = $ENV{NEW} } s/(?<=\|)\Q$o\E(?=\|)/$n/g; s/^\Q$o\E(?=\|)/$n/' \
      "$pub" > "$copy"
    grep -a -q -F "|${rename#*=}|" "$copy" || { echo "ardour-export-aborts: $effect has no parameter ${rename%%=*}"; exit 2; }
  fi
  cp "$plugcase" "$work/vst/$effect.so"
  printf 'text InstallDir=%s\ntext VstDir=%s\n' "$work/install" "$work/vst" \
    > "$XDG_CONFIG_HOME/Orbenic/Sonadrix 2/machine.conf"
  # The settings are read as a group, the session rate with them.
  [ -n "$pdc" ] && printf 'number SampleRate=%s\nnumber vstPdcActive=%s\nnumber vstPdcStatic=%s\n' \
    "$rate" "$pdcActive" "$pdcStatic" >> "$XDG_CONFIG_HOME/Orbenic/Sonadrix 2/machine.conf"
  printf '[Effects]\nnextFreeID=1936000002\n[Effects/%s]\npub=%s\nvstid=1936000001\n' \
    "$effect" "$work/install${pub#"$here/data/install"}" > "$XDG_CONFIG_HOME/Orbenic/Sonadrix 2/config.ini"
  plugin="$effect"
fi
cat > "$XDG_CONFIG_HOME/ardour7/config" <<EOF
<?xml version="1.0" encoding="UTF-8"?>
<Ardour><Config><Option name="plugin-path-lxvst" value="$work/vst"/></Config></Ardour>
EOF
# Ardour's session tool only reads its plug-in cache: the scanner fills it.
if [ -n "$plugin" ]; then
  for f in "$work"/vst/*.so; do "$scanner" -f -q "$f"; done
  touch -d "+1 day" "$XDG_CACHE_HOME"/ardour7/vst/*
  # A third-party plug-in is inserted by the name it gave the scanner.
  [ "$plugin" = third-party ] &&
    plugin="$(grep -h -o 'VST2Info [^>]* name="[^"]*"' "$XDG_CACHE_HOME"/ardour7/vst/* | sed 's/.* name="\([^"]*\)"/\1/' | head -1)"
fi

# A session with a stereo track holding a recorded region (about three seconds
# of the Dummy backend's sine sweep), made once and copied for every run.
cat > "$work/prepare.lua" <<'EOF'
local backend = AudioEngine:set_backend("None (Dummy)", "", "")
backend:set_device_name("Sine Sweep")
backend:set_buffer_size(tonumber(arg[3]))
assert(create_session(arg[1], "exp", tonumber(arg[2])), "no session")
function setup()
  local t = Session:new_audio_track(2, 2, nil, 1, "T", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true)
  t:front():rec_enable_control():set_value(1, PBD.GroupControlDisposition.NoGroup)
end
setup()
collectgarbage()
Session:maybe_enable_record(false)
Session:request_roll(ARDOUR.TransportRequestSource.TRS_UI)
sleep(3.0)
Session:request_stop(false, false, ARDOUR.TransportRequestSource.TRS_UI)
sleep(1.0)
Session:disable_record(false, false)
for t in Session:get_tracks():iter() do t:rec_enable_control():set_value(0, PBD.GroupControlDisposition.NoGroup) end
collectgarbage()
Session:save_state("", false, false, false, false, false)
close_session()
EOF
# One export: the plug-in inserted first on the track, two seconds exported
# from the start with the chosen preset, the session closed.
cat > "$work/export.lua" <<'EOF'
local backend = AudioEngine:set_backend("None (Dummy)", "", "")
backend:set_device_name("Silence")
backend:set_buffer_size(tonumber(arg[3]))
assert(load_session(arg[1], "exp"), "no session")
local rate = Session:nominal_sample_rate()
function setup()
  if arg[2] == "" then return end
  for t in Session:get_tracks():iter() do
    local p = ARDOUR.LuaAPI.new_plugin(Session, arg[2], ARDOUR.PluginType.LXVST, "")
    assert(not p:isnil(), "no plug-in " .. arg[2])
    assert(t:add_processor_by_index(p, 0, nil, true) == 0)
    local i = 0
    for v in string.gmatch(arg[5] or "", "[^,]+") do
      ARDOUR.LuaAPI.set_processor_param(p, i, tonumber(v)); i = i + 1
    end
  end
end
setup()
collectgarbage()
local ex = Session:simple_export()
ex:set_name("out")
ex:set_folder(arg[1] .. "/exported")
ex:set_range(0, 2 * rate)
assert(ex:set_preset(arg[4]), "no preset")
assert(ex:run_export(), "export failed")
ex = nil
collectgarbage()
close_session()
EOF
"$lua" "$work/prepare.lua" "$work/template" "$rate" "$block" > "$work/prepare.log" 2>&1 ||
  { echo "ardour-export-aborts: preparing the session failed (see $work/prepare.log)"; exit 2; }

wrap=()
if [ "$mcheck" = 1 ]; then
  wrap=(env LD_PRELOAD=/lib/x86_64-linux-gnu/libc_malloc_debug.so.0 MALLOC_CHECK_=3)
  ulimit -c unlimited
fi
failed=0
for i in $(seq 1 "$runs"); do
  rm -rf "$work/s" && cp -r "$work/template" "$work/s"
  mkdir -p "$work/run$i"
  (cd "$work/run$i" && timeout 300 "${wrap[@]}" "$lua" "$work/export.lua" "$work/s" "$plugin" "$block" "$preset" \
    "$values" > log 2>&1)
  status=$?
  if [ "$status" -ne 0 ]; then
    failed=$((failed + 1))
    echo "run $i: status $status $(grep -a -m1 -E 'free|corrupt|Error|terminate|what\(\)' "$work/run$i/log")"
  else
    rm -rf "$work/run$i"
  fi
done
echo "${plugin:-no plug-in}${pdc:+ (delay compensation $pdc)}${rename:+ (renamed ${rename%%=*})}, $rate Hz, block $block, $format: $failed of $runs runs failed"
[ "$failed" -eq 0 ]
