#!/usr/bin/env bash
# The main job on the bundled samples; grows as the deliverables land.
set -euo pipefail
bin="$1"
here="$(cd "$(dirname "$0")/.." && pwd)"
# The files the samples write, beside the programs' folder rather than among them.
out="$(cd "$bin/.." && pwd)/samples-out"
mkdir -p "$out"
echo "== part script calling a script module"
"$bin/calvora" script run "$here/samples/scripts/part.qxs"
echo "== part script against host objects (fields, a relation, a message)"
"$bin/calvora" script run "$here/samples/scripts/crown.qxs" --objects "$here/samples/scripts/crown.xml" --dump-objects
echo "== built-in modules sample"
"$bin/calvora" script run "$here/samples/modules/modules.qxs"
echo "== largest inscribed circle with contact (ins_mac)"
"$bin/calvora" geometry incircle "$here/samples/geometry/contours.pol"
echo "== largest inscribed circle of 3D polygons (max_cir)"
"$bin/calvora" geometry maxcircle "$here/samples/geometry/polygons.pol"
echo "== undercut decomposition: division (get_div) and direction (get_opt)"
g="$here/samples/geometry"
"$bin/calvora" geometry undercut div "$g/undercut.stl" --roi-down --blank "$g/undercut_blank.pol" \
  --fixture "$g/undercut_fixture.pol"
"$bin/calvora" geometry undercut opt "$g/undercut.stl" --roi "$g/undercut_roi.txt" --set opt_n_thr=2
echo "== mesh clipping against contours (clp_msh), XY-region mask (clipMsh2d)"
"$bin/calvora" geometry clip "$g/undercut.stl" "$g/clip_contour.pol" --classes ir --choice a
"$bin/calvora" geometry region-mask "$g/undercut.stl" "$g/clip_contour.pol" --cell 0.05 --height 0 \
  --region-filter i --height-filter u-
echo "== abutment contour point (Pnt), milling direction (fit_Con)"
"$bin/calvora" geometry abutment "$g/abutment.pol" --threshold 5 --step 0.5
"$bin/calvora" geometry mill-direction "$g/normals.txt"
echo "== connector pins of three crowns in a row (DetPinsEntry), drawn as SVG"
"$bin/calvora" geometry pins "$g/pins.xml" --svg "$out/pins.svg"
echo "== screw channel of an abutment with a bore; the channel keeps its rim out of the line search (autoFeatureDetect)"
ftmp="$(mktemp -d)"
"$bin/calvora" geometry features both "$g/abutment_bore.stl" --out "$ftmp/out" --dumps "$ftmp/dumps" \
  | grep -v '^\[fitCylinders\|^vRoot\|^--> '
find "$ftmp" -type f | sed "s|$ftmp/||" | sort
rm -rf "$ftmp"
echo "== mesh facts of a small ASCII STL"
"$bin/calvora" mesh info "$here/samples/meshes/tetra.stl" --weld 0.01
echo "== NC output: a double-spindle calculation through outputTravon, merged into one NC file"
nctmp="$(mktemp -d)"
cp -r "$here/samples/ncoutput/travon" "$nctmp/"
ln -s "$(cd "$bin" && pwd)/fakeNcMerger" "$nctmp/travon/pp/TravonNcMerger.exe"
"$bin/calvora" nc run outputTravon.so "$nctmp/travon/run.xml" --calc "$nctmp/calc/2026-01-31_10-15"
cat "$nctmp/calc/2026-01-31_10-15/NC/Crown 11.nc"
echo "-- the question answered no, then an aborted calculation"
"$bin/calvora" nc run outputTravon.so "$nctmp/travon/run.xml" --answer 2 --calc "$nctmp/calc/2026-01-31_11-00"
"$bin/calvora" nc run outputTravon.so "$nctmp/travon/run.xml" --aborted --calc "$nctmp/calc/2026-01-31_11-30"
rm -rf "$nctmp"
echo "== NC output: an Imes calculation, its jobs named by the NC index, post-processed by the viewer"
nctmp="$(mktemp -d)"
cp -r "$here/samples/ncoutput/imes" "$here/samples/ncoutput/rendaq" "$nctmp/"
# A calculation gets a fresh folder: the post-processor's version file cannot be laid into its
# output folder beforehand, so the version is the post-processor file's date.
"$bin/calvora" nc run outputImes.so "$nctmp/imes/run.xml" --calc "$nctmp/calc/2026-02-03_09-05"
for nc in "$nctmp/calc/2026-02-03_09-05/NC/"*.nc; do echo "-- $(basename "$nc")"; cat "$nc"; done
echo "-- the machining-order file, the dump copies; the info files are gone again"
cat "$nctmp/calc/2026-02-03_09-05/NC/BLANK_.xml"
ls "$nctmp/calc/2026-02-03_09-05/NC"
echo "== NC output: a Rendaq calculation, post-processed in the viewer, which the plug-in waits for"
CALVORA_FAKE_LUMETRA_PP=1 "$bin/calvora" nc run outputRendaq.so "$nctmp/rendaq/run.xml" --calc "$nctmp/calc/2026-02-03_10-30" \
  --overlay "$nctmp/rendaq/overlay" --machines "$nctmp/rendaq/pp/Mdf"
find "$nctmp/calc/2026-02-03_10-30/NC" -name '*.nc' -exec cat {} +
echo "-- the cut jobs, post-processed for the cutting machine"
find "$nctmp/calc/2026-02-03_10-30/NC" -name '*.cut' | sort | while read -r f; do cat "$f"; done
echo "-- the NC information file; the part script's copies beside it; the info files are gone again"
cat "$nctmp/calc/2026-02-03_10-30/NC/ZR-A2-98 Disc 98.xml"
ls "$nctmp/calc/2026-02-03_10-30/NC"
rm -rf "$nctmp"
echo "== exocad case: an STL with its construction info"
"$bin/calvora" import "$here/samples/import/case_11.stl"
echo "== exocad implant case: its screw channel found in the mesh"
"$bin/calvora" import "$here/samples/import/implant/implant_11.stl"
echo "== CAM5 job: a container unpacked by the decryptor stand-in, its surfaces as 3DF files"
camtmp="$(mktemp -d)"
"$bin/fakeCam5Decryptor" --pack "$here/samples/import/cam5job" "$camtmp/job.cam5zip"
"$bin/calvora" import "$camtmp/job.cam5zip" --full-denture
echo "== CAM5 job with a margin point file beside it: its contours moved onto the job's margin"
"$bin/fakeCam5Decryptor" --pack "$here/samples/import/cam5margins/job" "$camtmp/case.cam5zip"
cp "$here/samples/import/cam5margins/Case_margins.pts" "$camtmp/"
"$bin/calvora" import "$camtmp/case.cam5zip" --full-denture
echo "== CAM5 two-colour disc job: its curves in the frame of the monoblock container beside it"
"$bin/fakeCam5Decryptor" --pack "$here/samples/import/cam5disc/disc" "$camtmp/case bicolor-disc.cam5zip" \
  "$here/samples/import/cam5disc/mono"
"$bin/calvora" import "$camtmp/case bicolor-disc.cam5zip" --full-denture
rm -rf "$camtmp"
echo "== dental database files: protect, read back, format number, part-type switch"
dbtmp="$(mktemp -d)"
"$bin/calvora" db --db "$dbtmp" encrypt "$here/samples/db/parts.xml" "$dbtmp/parts.cvdb"
"$bin/calvora" db format "$dbtmp/parts.cvdb"
"$bin/calvora" db --db "$dbtmp" decrypt "$dbtmp/parts.cvdb" "$dbtmp/parts.xml"
cmp "$here/samples/db/parts.xml" "$dbtmp/parts.xml"
"$bin/calvora" db --config-db "$dbtmp/config" parttype veneer_single on
"$bin/calvora" db --config-db "$dbtmp/config" parttypes | grep veneer
rm -rf "$dbtmp"
echo "== depth rasterisation of a small mesh on an OpenCL CPU device"
rc=0
"$bin/calvora" compute run-test-program --device-types cpu --size 64 --mesh "$here/samples/compute/steps.stl" \
  --pgm "$out/depth.pgm" || rc=$?
if [ "$rc" -eq 1 ]; then echo "(exit 1: no OpenCL CPU device here)"; elif [ "$rc" -ne 0 ]; then exit "$rc"; fi
echo "== nesting six crowns in a 98.5 mm disc"
"$bin/calvora" nest "$here/samples/nesting/scene.xml" --svg "$out/nesting.svg"
echo "outputs in $out"
