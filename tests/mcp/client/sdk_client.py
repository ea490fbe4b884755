"""Drives the endpoint with the Python MCP client: initialize, list, call.

Usage: python sdk_client.py <port> <token>
"""
import asyncio
import json
import sys

from mcp import ClientSession
from mcp.client.streamable_http import streamablehttp_client


async def main(port: str, token: str) -> None:
    url = f"http://127.0.0.1:{port}/mcp"
    async with streamablehttp_client(url, headers={"Authorization": f"Bearer {token}"}) as (read, write, _):
        async with ClientSession(read, write) as session:
            initialized = await session.initialize()
            assert initialized.serverInfo.name == "quarnel"
            tools = (await session.list_tools()).tools
            assert len(tools) == 42 and tools[0].name == "project_info"
            result = await session.call_tool("design_hierarchy", {"top": "blinky"})
            assert not result.isError
            assert json.loads(result.content[0].text)["arguments"] == {"top": "blinky"}
            failed = await session.call_tool("open_in_editor", {})
            assert failed.isError and failed.content[0].text == '"file" is missing.'
    print("ok python")


asyncio.run(main(sys.argv[1], sys.argv[2]))
