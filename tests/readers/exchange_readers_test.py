#!/usr/bin/python3
"""svjob's exports read by the real readers of GIS and CAD software: GDAL's
ogrinfo reads the GeoJSON and the GeoPackage with the job's CRS and every
attribute value, ezdxf audits the DXF and finds every point, text, line and
band, pyproj reprojects as --wgs84 does, the LandXML is well-formed in the
1.2 namespace and import-points reads it back to the same records.

Runs the built svjob (BIN_DIR) in a job folder of its own under TMPDIR."""
import csv
import io
import json
import math
import os
import re
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ElementTree

import ezdxf
from pyproj import Transformer

SVJOB = os.path.join(os.environ["BIN_DIR"], "svjob")
EPSG = 25832
# Two roads; road 1's section 101-102-103 across it at chainage 100, road
# 2's 201-202-203 at 250, each with its band.
POINTS_CSV = """point,x,y,road,chainage,offset
101,500020.125,5700008,1,100,-8
102,500020,5700000,1,100,0
103,500019.875,5699992,1,100,8.5
104,500030,5700000.333,1,1234.567,0.1
201,501100.25,5700050,2,250,-4
202,501104.5,5700050.1,2,250,0
203,501108.75,5700050.2,2,250,4.25
"""
SKEW1 = ("KYTABLES ascii 1\ncolumns 5 double unsigned unsigned unsigned double\n"
         "rows 2\n100 101 102 103 0.5\n250 201 202 203 1.25\n")
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAIL:", what, file=sys.stderr)


def svjob(*args, status=0):
    run = subprocess.run([SVJOB, *args], capture_output=True, text=True)
    check(run.returncode == status,
          f"svjob {' '.join(args)}: status {run.returncode}, {run.stderr}")
    return run.stdout


def records():
    return list(csv.DictReader(io.StringIO(svjob("points"))))


def ogr_features(path):
    """ogrinfo's features: their attributes and geometry text, and the
    layers' CRS lines."""
    out = subprocess.run(["ogrinfo", "-ro", "-al", path], capture_output=True, text=True,
                         check=True).stdout
    features = []
    for block in re.split(r"\nOGRFeature\(", out)[1:]:
        attributes = dict(re.findall(r"^  (\w+) \(\w+\) = (.*)$", block, re.M))
        geometry = re.search(r"^  ((?:POINT|LINESTRING|POLYGON)[^\n]*)", block, re.M)
        features.append((block.split(")")[0], attributes, geometry.group(1) if geometry else ""))
    return out, features


def same_number(text, value):
    return float(text) == float(value)


def check_points_layer(features, kept, what):
    points = [f for f in features if f[2].startswith("POINT")]
    check(len(points) == len(kept), f"{what}: {len(points)} points, expected {len(kept)}")
    for (_, attributes, geometry), record in zip(points, kept):
        for field in ("point", "road", "chainage", "offset"):
            check(field in attributes and same_number(attributes[field], record[field]),
                  f"{what}: point {record['point']} {field} {attributes.get(field)}")
        x, y = map(float, re.findall(r"[-0-9.e+]+", geometry)[:2])
        check(x == float(record["x"]) and y == float(record["y"]),
              f"{what}: point {record['point']} at {geometry}")


def main():
    with tempfile.TemporaryDirectory(dir=os.environ.get("TMPDIR")) as job:
        os.chdir(job)
        svjob("init", "--crs", f"EPSG:{EPSG}")
        with open("survey.csv", "w") as f:
            f.write(POINTS_CSV)
        with open("skew1", "w") as f:
            f.write(SKEW1)
        svjob("import-points", "survey.csv")
        kept = records()

        # GeoJSON: GDAL reads the job's CRS and every value.
        svjob("points", "--format", "geojson", "--skew", "skew1", "-o", "job.geojson")
        out, features = ogr_features("job.geojson")
        check('ID["EPSG",25832]' in out, "GeoJSON: GDAL reads EPSG:25832")
        check_points_layer(features, kept, "GeoJSON")
        lines = [f for f in features if f[2].startswith("LINESTRING")]
        bands = [f for f in features if f[2].startswith("POLYGON")]
        check([float(f[1]["chainage"]) for f in lines] == [100, 250], "GeoJSON: sections")
        check([float(f[1]["band_width"]) for f in bands] == [0.5, 1.25], "GeoJSON: bands")

        # --wgs84: positions as pyproj gives them, to 1e-9 degrees (where
        # this svjob is built with PROJ).
        left_out = svjob("help", "points")
        wgs84 = {"features": []}
        if "--wgs84 is left out" not in left_out:
            wgs84 = json.loads(svjob("points", "--format", "geojson", "--wgs84"))
        check("crs" not in wgs84, "--wgs84: no crs member (RFC 7946)")
        to_wgs84 = Transformer.from_crs(f"EPSG:{EPSG}", "EPSG:4326", always_xy=True)
        for feature, record in zip(wgs84["features"], kept):
            lon, lat = to_wgs84.transform(float(record["x"]), float(record["y"]))
            got = feature["geometry"]["coordinates"]
            check(abs(got[0] - lon) <= 1e-9 and abs(got[1] - lat) <= 1e-9,
                  f"--wgs84: point {record['point']} {got} against {lon}, {lat}")
            check(5 < got[0] < 10 and 50 < got[1] < 55, f"--wgs84: {got} in Germany")

        # DXF: ezdxf audits it clean and finds every point, text, line, band.
        svjob("points", "--format", "dxf", "--skew", "skew1", "-o", "job.dxf")
        doc = ezdxf.readfile("job.dxf")
        auditor = doc.audit()
        check(not auditor.has_errors, f"DXF audit: {[str(e) for e in auditor.errors]}")
        msp = doc.modelspace()
        for road in ("1", "2"):
            on_road = [r for r in kept if r["road"] == road]
            dxf_points = msp.query(f'POINT[layer=="ROAD_{road}"]')
            texts = msp.query(f'TEXT[layer=="ROAD_{road}"]')
            check(sorted((p.dxf.location.x, p.dxf.location.y) for p in dxf_points) ==
                  sorted((float(r["x"]), float(r["y"])) for r in on_road),
                  f"DXF: road {road}'s points")
            check(sorted(t.dxf.text for t in texts) == sorted(r["point"] for r in on_road),
                  f"DXF: road {road}'s point numbers")
        check(len(msp.query('LINE[layer=="SECTIONS"]')) == 2, "DXF: two section lines")
        polylines = msp.query('POLYLINE[layer=="BANDS"]')
        check(len(polylines) == 2 and all(p.is_closed and len(p) == 4 for p in polylines),
              "DXF: two closed bands of four corners")

        # LandXML: well-formed, in the 1.2 namespace, read back the same.
        svjob("points", "--format", "landxml", "--skew", "skew1", "-o", "job.xml")
        root = ElementTree.parse("job.xml").getroot()
        ns = "{http://www.landxml.org/schema/LandXML-1.2}"
        check(root.tag == ns + "LandXML" and root.get("version") == "1.2", "LandXML: root")
        check(root.find(ns + "CoordinateSystem").get("epsgCode") == str(EPSG), "LandXML: CRS")
        cgpoints = root.iter(ns + "CgPoint")
        for point, record in zip(cgpoints, kept):
            northing, easting = map(float, point.text.split())
            check(point.get("name") == record["point"] and northing == float(record["y"]) and
                  easting == float(record["x"]), f"LandXML: CgPoint {point.get('name')}")
        check(len(list(root.iter(ns + "PlanFeature"))) == 2, "LandXML: two sections")
        before = svjob("points")
        svjob("import-points", "job.xml", "--force")
        check(svjob("points") == before, "LandXML: import-points reads back the same records")

        # GeoPackage: GDAL reads its CRS, its three layers and every value.
        if "gpkg is left out" not in left_out:
            svjob("points", "--format", "gpkg", "--skew", "skew1", "-o", "job.gpkg")
            out, features = ogr_features("job.gpkg")
            check(out.count('ID["EPSG",25832]') == 3, "GeoPackage: three layers in EPSG:25832")
            check_points_layer(features, kept, "GeoPackage")
            lines = [f for f in features if f[2].startswith("LINESTRING")]
            bands = [f for f in features if f[2].startswith("POLYGON")]
            check([(float(f[1]["chainage"]), float(f[1]["band_width"])) for f in lines] ==
                  [(100, 0.5), (250, 1.25)], "GeoPackage: sections")
            check(len(bands) == 2, "GeoPackage: bands")
            integrity = subprocess.run(["ogrinfo", "-ro", "-q", "job.gpkg", "-sql",
                                        "PRAGMA integrity_check"], capture_output=True,
                                       text=True)
            check("integrity_check (String) = ok" in integrity.stdout,
                  f"GeoPackage integrity: {integrity.stdout}")
    if failures:
        sys.exit(1)
    print("exchange readers: all read back")


main()
